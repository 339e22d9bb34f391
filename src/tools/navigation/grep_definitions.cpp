// Definition sites from the graph tables; see grep_definitions.h.
#include "tools/navigation/grep_definitions.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/unicode_lower.h"
#include "mcp/graph_tables.h"
#include "parse/line_base.h"

namespace handlers_core {
namespace {

// How many lines after a definition's first one its name may stand on: C
// writes the return type and qualifiers on lines of their own, and a
// template or an annotation comes before the name too.
constexpr std::int64_t kNameLinesAfterStart = 3;

// The kind a grep hit shows for a node type that defines a name; none for
// the others (files, imports, variables, the passes' nodes).
std::optional<std::string_view> hit_kind_of(std::string_view node_type) {
  if (node_type == "FUNCTION" || node_type == "METHOD") return "fn def";
  if (node_type == "CLASS") return "class";
  if (node_type == "STRUCT") return "struct";
  if (node_type == "INTERFACE" || node_type == "TRAIT") return "interface";
  if (node_type == "TYPE" || node_type == "ENUM") return "type";
  return std::nullopt;
}

// The name as its definition writes it: a method stored as "Owner::name"
// or "Owner.name" is written "name" inside its class.
std::string_view written_name(std::string_view name) {
  if (const size_t colons = name.rfind("::"); colons != std::string_view::npos) name.remove_prefix(colons + 2);
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name.remove_prefix(dot + 1);
  return name;
}

}  // namespace

std::vector<DefinitionSite> graph_definition_sites(mcp::McpServerState& state, std::string_view pattern,
                                                   const std::function<bool(std::string_view file)>& searched) {
  std::vector<DefinitionSite> sites;
  if (pattern.empty()) return sites;
  if (mcp::tables_loading_text(state, "code_grep")) return sites;
  // Tables behind the graph (an edit burst being taken in) would mark
  // lines as the files held them before: no mark rather than a wrong one.
  auto tables = mcp::listing_tables(state, "code_grep", {});
  if (!tables || !tables->tables || !tables->behind.empty()) return sites;
  const mcp::SnapshotNodes& nodes = tables->tables->nodes();
  const std::string lowered = base::to_lower_unicode(pattern);
  nodes.for_each_searchable_containing(lowered, [&](std::size_t index, std::string_view) {
    const mcp::KeptNode node = nodes.node(index);
    const auto kind = hit_kind_of(node.node_type);
    if (!kind) return;
    const std::string_view name = written_name(node.name);
    // rg matched the pattern with its letter case; so must the name.
    if (name.find(pattern) == std::string_view::npos || !searched(node.file_path)) return;
    const std::int64_t first = graph::display_line(node.start_line);
    const std::int64_t last = std::min(graph::display_line(node.end_line), first + kNameLinesAfterStart);
    if (first < 1 || last < first || last > UINT32_MAX) return;
    sites.push_back({std::string(node.file_path), static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
                     std::string(name), std::string(*kind)});
  });
  return sites;
}

mcp::ToolResult handle_code_grep_with_graph(mcp::McpServerState& state, const nlohmann::json& arguments,
                                            const mcp::RequestContext* request) {
  const DefinitionSites sites = [&state](std::string_view pattern,
                                         const std::function<bool(std::string_view)>& searched) {
    return graph_definition_sites(state, pattern, searched);
  };
  return handle_code_grep(state.root, arguments, request, &sites);
}

}  // namespace handlers_core
