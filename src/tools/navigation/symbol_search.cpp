// Symbol search over the node list; see symbol_search.h.
#include "tools/navigation/symbol_search.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_lower.h"
#include "parse/line_base.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

struct SearchMatch {
  int score = 0;
  std::string line;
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

  auto access = lock_backend(state);
  if (!access) return std::unexpected(access.error());
  auto rows = (*access)->all_nodes();
  if (!rows) return backend_failure(rows.error());

  std::vector<SearchMatch> matches;
  for (const NodeRow& row : *rows) {
    if (row.node_type == "FILE" || row.node_type == "IMPORT") continue;
    const std::string lowered_name = base::to_lower_unicode(row.name);
    if (lowered_name.find(lowered_query) == std::string::npos) continue;
    const std::string lowered_kind = base::to_lower_unicode(row.node_type);
    if (type != "all" && lowered_kind != type) continue;
    const int score = lowered_name == lowered_query ? 100 : lowered_name.starts_with(lowered_query) ? 50 : 10;
    matches.push_back({score, fmt::format("{} ({}) {}:{}", row.name, lowered_kind, base_name(row.file_path),
                                          graph::display_line(row.start_line))});
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const SearchMatch& a, const SearchMatch& b) { return a.score > b.score; });

  if (matches.empty()) return fmt::format("No matches for '{}'", *query);
  std::string text = fmt::format("Found {} matches for '{}':\n", matches.size(), *query);
  const std::uint64_t shown = std::min<std::uint64_t>(limit, matches.size());
  for (std::uint64_t i = 0; i < shown; ++i) text += fmt::format("  {}\n", matches[i].line);
  if (matches.size() > shown)
    text += fmt::format("... {} more (use limit param to see more)\n", matches.size() - shown);
  return text;
}

void register_symbol_search_tool(mcp::ToolTable& table) {
  table.set_handler("code_search", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext&) { return handle_code_search(state, arguments); });
}

}  // namespace handlers_core
