// `code_trace`; see call_trace.h.
#include "tools/analysis/call_trace.h"

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "mcp/enum_argument.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"

namespace handlers_analysis {
namespace {

constexpr std::string_view kRule =
    "──────────────────────────────────────────────────";
constexpr std::size_t kFanOut = 8;

std::string_view short_file(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string location_text(const backend::NodeRow& node) {
  return fmt::format("{}:{}", short_file(node.file_path), graph::display_line(node.start_line));
}

// The first non-FILE node named exactly so, else the first whose name ends
// with "::" and the text, else the first whose name holds it: one pass for
// "contains" alone would start `format_datetime` at an earlier
// `_find_isoformat_datetime_separator`.
const backend::NodeRow* start_node(const std::vector<backend::NodeRow>& nodes, std::string_view name) {
  const backend::NodeRow* qualified = nullptr;
  const backend::NodeRow* containing = nullptr;
  for (const backend::NodeRow& node : nodes) {
    if (node.node_type == "FILE") continue;
    const std::string_view own = node.name;
    if (own == name) return &node;
    if (!qualified && own.size() > name.size() + 2 && own.ends_with(name) &&
        own.substr(0, own.size() - name.size()).ends_with("::"))
      qualified = &node;
    if (!containing && own.find(name) != std::string_view::npos) containing = &node;
  }
  return qualified ? qualified : containing;
}

}  // namespace

mcp::ToolResult render_call_trace(const std::vector<backend::NodeRow>& nodes, std::string_view name, bool up,
                                  std::uint64_t depth, const NeighbourLookup& neighbours) {
  const backend::NodeRow* start = start_node(nodes, name);
  if (!start) return std::unexpected(fmt::format("Function '{}' not found", name));

  // First node of each name, for the locations of reached functions.
  std::unordered_map<std::string_view, const backend::NodeRow*> first_of_name;
  for (const backend::NodeRow& node : nodes) first_of_name.try_emplace(node.name, &node);

  std::string out = fmt::format("{} CALL TRACE: {} (depth={})\n{}\n\n", up ? "⬆" : "⬇", name, depth, kRule);
  out += fmt::format("{} {} ({})\n", start->node_type == "METHOD" ? "🔹" : "🔸", start->name, location_text(*start));

  std::unordered_set<std::string> visited{start->name};
  std::deque<std::pair<std::string, std::uint64_t>> queue{{start->name, 0}};
  const std::string_view arrow = up ? "↑" : "↓";
  while (!queue.empty()) {
    auto [current, level] = std::move(queue.front());
    queue.pop_front();
    if (level >= depth) continue;
    const std::vector<std::string> children = neighbours(current);
    std::string indent;
    for (std::uint64_t i = 0; i <= level; ++i) indent += "  ";
    for (std::size_t i = 0; i < children.size() && i < kFanOut; ++i) {
      const std::string& child = children[i];
      if (!visited.insert(child).second) continue;
      auto found = first_of_name.find(child);
      const std::string location =
          found == first_of_name.end() ? std::string() : fmt::format(" ({})", location_text(*found->second));
      out += fmt::format("{}{}─ 🔸 {}{}\n", indent, arrow, child, location);
      queue.emplace_back(child, level + 1);
    }
    if (children.size() > kFanOut) out += fmt::format("{}   ... and {} more\n", indent, children.size() - kFanOut);
  }
  if (visited.size() == 1) out += fmt::format("\nNo {}.\n", up ? "callers found" : "callees found");
  out += fmt::format("\nTraced {} functions", visited.size());
  return out;
}

mcp::ToolResult handle_code_trace(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& /*context*/) {
  auto name = handlers_core::required_text(arguments, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  // A negative depth reads as 0, as every count argument does.
  const std::uint64_t depth = handlers_core::as_count(handlers_core::integer_or(arguments, "depth", 4));
  auto direction = mcp::enum_argument(arguments, "direction", {"down", "up"});
  if (!direction) return std::unexpected(std::move(direction.error()));
  const bool up = *direction == "up";

  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(std::move(access.error()));
  auto nodes = (*access)->all_nodes();
  if (!nodes) return handlers_core::backend_failure(nodes.error());
  const backend::Backend& graph = **access;
  return render_call_trace(*nodes, *name, up, depth, [&](const std::string& function) {
    auto found = up ? graph.callers_of(function) : graph.callees_of(function);
    return found ? std::move(*found) : std::vector<std::string>();
  });
}

}  // namespace handlers_analysis
