// Symbol search over the node list; see symbol_search.h.
#include "tools/navigation/symbol_search.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_lower.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {
namespace {

struct SearchMatch {
  int score = 0;
  std::size_t node = 0;
};

std::string_view base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

mcp::ToolResult handle_code_search(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto query = required_text(arguments, "query");
  if (!query) return std::unexpected(query.error());
  const std::string lowered_query = base::to_lower_unicode(*query);
  const std::string type = text_or(arguments, "type", "all");
  const std::uint64_t limit = as_count(integer_or(arguments, "limit", 15));

  auto nodes = symbol_nodes(state);
  if (!nodes) return std::unexpected(nodes.error());

  std::vector<SearchMatch> matches;
  (*nodes)->for_each_searchable_containing(lowered_query, [&](std::size_t node, std::string_view lowered_name) {
    if (type != "all" && (*nodes)->node(node).lowered_type != type) return;
    const int score = lowered_name == lowered_query ? 100 : lowered_name.starts_with(lowered_query) ? 50 : 10;
    matches.push_back({score, node});
  });
  std::stable_sort(matches.begin(), matches.end(),
                   [](const SearchMatch& a, const SearchMatch& b) { return a.score > b.score; });

  if (matches.empty()) return fmt::format("No matches for '{}'", *query);
  std::string text = fmt::format("Found {} matches for '{}':\n", matches.size(), *query);
  // Only the lines shown are formatted: a short query can match most of
  // a large graph.
  const std::uint64_t shown = std::min<std::uint64_t>(limit, matches.size());
  for (std::uint64_t i = 0; i < shown; ++i) {
    const mcp::KeptNode row = (*nodes)->node(matches[i].node);
    fmt::format_to(std::back_inserter(text), "  {} ({}) {}:{}\n", row.name, row.lowered_type,
                   base_name(row.file_path), graph::display_line(row.start_line, row.node_type));
  }
  if (matches.size() > shown)
    text += fmt::format("... {} more (use limit param to see more)\n", matches.size() - shown);
  return text;
}

void register_symbol_search_tool(mcp::ToolTable& table) {
  table.set_handler("code_search", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext&) { return handle_code_search(state, arguments); });
}

}  // namespace handlers_core
