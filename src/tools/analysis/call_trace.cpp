// `code_trace`; see call_trace.h.
#include "tools/analysis/call_trace.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "backend/filtered_rows.h"
#include "mcp/enum_argument.h"
#include "mcp/graph_snapshot_nodes.h"
#include "parse/line_base.h"
#include "parse/python_stub.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/left_out_files.h"
#include "tools/navigation/symbol_nodes.h"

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

const char* marker_of(const backend::NodeRow& node) { return node.node_type == "METHOD" ? "🔹" : "🔸"; }

// The neighbours of one level read from the store: the call edges out of
// (down) or into (up) its nodes, then the nodes at their other ends, each
// node's list in the order of its call lines (down) or of the callers'
// files and lines (up). An edge whose other end has no node is left out.
std::vector<std::vector<backend::NodeRow>> stored_neighbours(const backend::Backend& graph,
                                                             const std::vector<backend::NodeRow>& level, bool up) {
  std::vector<std::vector<backend::NodeRow>> out(level.size());
  std::vector<std::string> ids;
  for (const backend::NodeRow& node : level) ids.push_back(node.id);
  auto edges = up ? graph.call_edges_touching({}, ids) : graph.call_edges_touching(ids, {});
  if (!edges) return out;
  std::vector<std::string> others;
  for (const backend::CallEdgeRow& edge : *edges) others.push_back(up ? edge.source : edge.target);
  std::sort(others.begin(), others.end());
  others.erase(std::unique(others.begin(), others.end()), others.end());
  auto rows = graph.nodes_named_or_with_ids({}, others);
  if (!rows) return out;
  std::unordered_map<std::string_view, const backend::NodeRow*> by_id;
  for (const backend::NodeRow& row : *rows) by_id.try_emplace(row.id, &row);
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < level.size(); ++i) position.try_emplace(level[i].id, i);
  std::vector<std::vector<std::pair<std::int64_t, const backend::NodeRow*>>> found(level.size());
  for (const backend::CallEdgeRow& edge : *edges) {
    const auto at = position.find(up ? edge.target : edge.source);
    const auto other = by_id.find(up ? edge.source : edge.target);
    if (at == position.end() || other == by_id.end()) continue;
    found[at->second].emplace_back(edge.call_line, other->second);
  }
  for (std::size_t i = 0; i < level.size(); ++i) {
    auto& list = found[i];
    std::sort(list.begin(), list.end(), [up](const auto& a, const auto& b) {
      if (up) return std::tie(a.second->file_path, a.second->start_line, a.second->id) <
                     std::tie(b.second->file_path, b.second->start_line, b.second->id);
      return std::tie(a.first, a.second->name, a.second->id) < std::tie(b.first, b.second->name, b.second->id);
    });
    for (const auto& [line, row] : list)
      if (out[i].empty() || out[i].back().id != row->id) out[i].push_back(*row);
  }
  return out;
}

// A trace follows calls, so of the nodes bearing the name a function or
// method starts it: a C struct named like its function (`struct
// ext4_map_blocks`), or a parameter of a pass met earlier in the list, has
// no calls, and the trace of it said "No callers found"; and one outside
// Python's stubs, whose `...` bodies call nothing (jedi ships typeshed's
// `load_grammar` beside parso's own). Then any other definition, then any
// node but a file.
const backend::NodeRow* trace_start_of_named(const std::vector<backend::NodeRow>& rows) {
  const auto is_function = [](const backend::NodeRow& row) {
    return row.node_type == "FUNCTION" || row.node_type == "METHOD";
  };
  for (const backend::NodeRow& row : rows)
    if (is_function(row) && !parser::is_python_stub_path(row.file_path)) return &row;
  for (const backend::NodeRow& row : rows)
    if (is_function(row)) return &row;
  for (const backend::NodeRow& row : rows)
    if (row.node_type != "FILE" && !mcp::is_pass_node_type(row.node_type)) return &row;
  for (const backend::NodeRow& row : rows)
    if (row.node_type != "FILE") return &row;
  return nullptr;
}

// The trace starts at one of the functions bearing the name (each
// driver's own `static int sd_init`): the note says where the others are,
// so the trace is not read as the name's. "" when it has none.
std::string other_definitions_note(const std::vector<backend::NodeRow>& candidates, const backend::NodeRow& start) {
  constexpr std::size_t kShown = 5;
  std::vector<std::string> places;
  std::size_t others = 0;
  for (const backend::NodeRow& row : candidates) {
    if (row.id == start.id || row.name != start.name || (row.node_type != "FUNCTION" && row.node_type != "METHOD") ||
        parser::is_python_stub_path(row.file_path))
      continue;
    if (++others <= kShown) places.push_back(fmt::format("{}:{}", row.file_path, graph::display_line(row.start_line)));
  }
  if (others == 0) return {};
  const std::string more = others > kShown ? fmt::format(" and {} more", others - kShown) : std::string();
  return fmt::format(
      "\n\nAlso defined: {}{}. The trace starts at {} alone; code_callers and code_callees with `file` follow "
      "another.",
      fmt::join(places, ", "), more, location_text(start));
}

}  // namespace

const backend::NodeRow* trace_start(const std::vector<backend::NodeRow>& nodes, std::string_view name) {
  // One pass for "holds the text" alone would start `format_datetime` at
  // an earlier `_find_isoformat_datetime_separator`.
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

mcp::ToolResult render_call_trace(const backend::NodeRow* start, std::string_view name, bool up, std::uint64_t depth,
                                  const NeighbourLookup& neighbours) {
  if (!start) return std::unexpected(fmt::format("Function '{}' not found", name));

  std::string out = fmt::format("{} CALL TRACE: {} (depth={})\n{}\n\n", up ? "⬆" : "⬇", name, depth, kRule);
  out += fmt::format("{} {} ({})\n", marker_of(*start), start->name, location_text(*start));

  std::unordered_set<std::string> visited{start->id};
  std::vector<backend::NodeRow> level{*start};
  const std::string_view arrow = up ? "↑" : "↓";
  for (std::uint64_t depth_reached = 0; depth_reached < depth && !level.empty(); ++depth_reached) {
    const std::vector<std::vector<backend::NodeRow>> children = neighbours(level);
    std::string indent;
    for (std::uint64_t i = 0; i <= depth_reached; ++i) indent += "  ";
    std::vector<backend::NodeRow> next;
    for (std::size_t n = 0; n < level.size() && n < children.size(); ++n) {
      const std::vector<backend::NodeRow>& list = children[n];
      for (std::size_t i = 0; i < list.size() && i < kFanOut; ++i) {
        const backend::NodeRow& child = list[i];
        if (!visited.insert(child.id).second) continue;
        out += fmt::format("{}{}─ {} {} ({})\n", indent, arrow, marker_of(child), child.name, location_text(child));
        next.push_back(child);
      }
      if (list.size() > kFanOut) out += fmt::format("{}   ... and {} more\n", indent, list.size() - kFanOut);
    }
    level = std::move(next);
  }
  // Depth 0 walks no level, so it found nothing to say "none" about.
  if (visited.size() == 1 && depth > 0) out += fmt::format("\nNo {}.\n", up ? "callers found" : "callees found");
  out += fmt::format("\nTraced {} functions", visited.size());
  return out;
}

mcp::ToolResult handle_code_trace(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& /*context*/) {
  auto name = handlers_core::required_text(arguments, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  auto depth = handlers_core::depth_argument(arguments, "depth", 4);
  if (!depth) return std::unexpected(std::move(depth.error()));
  auto direction = mcp::enum_argument(arguments, "direction", {"down", "up"});
  if (!direction) return std::unexpected(std::move(direction.error()));
  const bool up = *direction == "up";
  // "Owner.method" (Python and JavaScript store a method under its own
  // name): the member of that class, as code_callers reads the name. Taken
  // before the Backend's lock, in the symbol tools' lock order.
  const std::optional<std::string> member = handlers_core::owned_member_id(state, *name);

  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(std::move(access.error()));
  const backend::Backend& graph = **access;
  // The start from the nodes of the name, then of names qualifying it;
  // only a name held inside others needs the whole list.
  std::vector<backend::NodeRow> candidates;
  const backend::NodeRow* start = nullptr;
  if (member)
    if (auto owned = graph.nodes_named_or_with_ids({}, {*member}); owned && !owned->empty()) {
      candidates = std::move(*owned);
      start = &candidates.front();
    }
  if (start) {
    // The member asked through its class.
  } else if (auto named = graph.nodes_named_or_with_ids({*name}, {}); named && trace_start_of_named(*named)) {
    candidates = std::move(*named);
    start = trace_start_of_named(candidates);
  } else if (auto qualifying = graph.nodes_qualifying(*name); qualifying && trace_start_of_named(*qualifying)) {
    candidates = std::move(*qualifying);
    start = trace_start_of_named(candidates);
  } else {
    // The nodes holding the name's text alone: trace_start picks among them.
    const std::string_view wanted = *name;
    auto nodes = backend::nodes_where(graph, [&](const backend::NodeView& node) {
      return node.node_type != "FILE" && node.name.find(wanted) != std::string_view::npos;
    });
    if (!nodes) return handlers_core::backend_failure(nodes.error());
    candidates = std::move(*nodes);
    start = trace_start(candidates, *name);
  }
  if (!start)
    return std::unexpected(fmt::format("Function '{}' not found", *name) + handlers_core::left_out_files_note(state, *name));
  mcp::ToolResult trace = render_call_trace(start, *name, up, *depth, [&](const std::vector<backend::NodeRow>& level) {
    return stored_neighbours(graph, level, up);
  });
  if (trace) *trace += other_definitions_note(candidates, *start);
  return trace;
}

}  // namespace handlers_analysis
