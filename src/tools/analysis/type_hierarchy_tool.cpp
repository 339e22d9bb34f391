// `code_hierarchy`; see type_hierarchy_tool.h.
#include "tools/analysis/type_hierarchy_tool.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "store/type_hierarchy.h"
#include "tools/navigation/conventions.h"

namespace handlers_analysis {
namespace {

using PairSet = std::set<std::pair<std::string, std::string>>;

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Nodes named "Child ::extends:: Parent" carry a relation in the name.
bool add_named_pair(std::string_view name, std::string_view marker, PairSet& pairs) {
  const auto at = name.find(marker);
  if (at == std::string_view::npos) return false;
  pairs.emplace(trimmed(name.substr(0, at)), trimmed(name.substr(at + marker.size())));
  return true;
}

std::vector<std::string> sorted(std::set<std::string> names) { return {names.begin(), names.end()}; }

// The ids inheritance links hold until resolution ties them to a type.
bool is_placeholder(std::string_view id) {
  for (std::string_view prefix : {"class_", "interface_", "trait_", "struct_", "enum_", "type_", "controller_", "service_",
                                  "repository_"})
    if (id.starts_with(prefix)) return true;
  return false;
}

// `type` when that key is there, else `name`; none unless a string.
std::optional<std::string> type_argument(const nlohmann::json& arguments) {
  const nlohmann::json* value = handlers_core::argument_value(arguments, "type");
  if (!value) value = handlers_core::argument_value(arguments, "name");
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

std::vector<NodePair> node_pairs(const std::vector<backend::NodeRow>& rows) {
  std::vector<NodePair> pairs;
  pairs.reserve(rows.size());
  for (const backend::NodeRow& row : rows) pairs.emplace_back(row.id, row.name);
  return pairs;
}

TypeHierarchy build_type_hierarchy(std::string_view name, const std::vector<NodePair>& nodes,
                                   const std::vector<backend::EdgeRow>& edges) {
  std::map<std::string, std::string> names;
  for (const auto& [id, node_name] : nodes) names[id] = node_name;

  // Links to a base that was never tied to a type node end at a
  // placeholder id ("class_valueerror"): never a name to show. The base's
  // written name comes from the link's own entity ("Thread::extends::
  // models.Model") unless a tied link already names that base.
  PairSet extends, implements, written_extends, written_implements;
  for (const auto& [id, node_name] : nodes)
    if (!add_named_pair(node_name, "::extends::", written_extends))
      add_named_pair(node_name, "::implements::", written_implements);
  for (const backend::EdgeRow& edge : edges) {
    if (edge.relation != "EXTENDS" && edge.relation != "IMPLEMENTS") continue;
    if (!names.contains(edge.target) && is_placeholder(edge.target)) continue;
    std::string source = type_hierarchy::display_name(names, nodes, edge.source);
    std::string target = type_hierarchy::display_name(names, nodes, edge.target);
    if (source.empty() || target.empty()) continue;
    (edge.relation == "EXTENDS" ? extends : implements).emplace(std::move(source), std::move(target));
  }
  for (auto [written, tied] : {std::pair{&written_extends, &extends}, std::pair{&written_implements, &implements}})
    for (const auto& [child, base] : *written) {
      const bool named = std::ranges::any_of(*tied, [&](const auto& pair) {
        return pair.first == child && (pair.second == base || base.ends_with("." + pair.second) ||
                                       base.ends_with("::" + pair.second));
      });
      if (!named) tied->emplace(child, base);
    }

  TypeHierarchy out;
  out.name = std::string(name);
  out.ancestors = type_hierarchy::reachable_types(name, extends, type_hierarchy::Direction::Up);
  out.descendants = type_hierarchy::reachable_types(name, extends, type_hierarchy::Direction::Down);

  std::set<std::string> self_and_ancestors(out.ancestors.begin(), out.ancestors.end());
  self_and_ancestors.emplace(name);
  std::set<std::string> implemented, implementers;
  for (const auto& [implementer, interface] : implements) {
    if (self_and_ancestors.contains(implementer)) implemented.insert(interface);
    if (interface == name) implementers.insert(implementer);
  }
  out.implements = sorted(std::move(implemented));
  out.implemented_by = sorted(std::move(implementers));

  const auto names_it = [&](const PairSet& pairs) {
    return std::ranges::any_of(pairs, [&](const auto& pair) { return pair.first == name || pair.second == name; });
  };
  const bool is_node = std::ranges::any_of(nodes, [&](const NodePair& node) { return node.second == name; });
  out.not_found = !is_node && !names_it(extends) && !names_it(implements);
  return out;
}

std::string hierarchy_lines(const TypeHierarchy& hierarchy) {
  std::string out;
  const std::pair<const char*, const std::vector<std::string>*> lines[] = {
      {"extends (ancestors)", &hierarchy.ancestors},
      {"extended by (descendants)", &hierarchy.descendants},
      {"implements", &hierarchy.implements},
      {"implemented by", &hierarchy.implemented_by},
  };
  for (const auto& [label, names] : lines)
    if (!names->empty()) out += fmt::format("  {}: {}\n", label, fmt::join(*names, ", "));
  return out;
}

std::string format_type_hierarchy(const TypeHierarchy& hierarchy) {
  if (hierarchy.not_found) return fmt::format("No type named '{}' in the graph.", hierarchy.name);
  const std::string lines = hierarchy_lines(hierarchy);
  return fmt::format("Hierarchy of {}\n{}", hierarchy.name,
                     lines.empty() ? std::string("  (no inheritance or implementation relationships)\n") : lines);
}

std::string render_type_graph(std::string_view name, const std::vector<backend::NodeRow>& nodes,
                              const std::vector<backend::EdgeRow>& edges) {
  const TypeHierarchy hierarchy = build_type_hierarchy(name, node_pairs(nodes), edges);
  if (hierarchy.not_found) return fmt::format("No type named '{}' in the graph.", name);

  std::map<std::string_view, std::string_view> member_names;
  std::set<std::string_view> type_ids;
  for (const backend::NodeRow& node : nodes) {
    member_names[node.id] = node.name;
    if (node.name == name) type_ids.insert(node.id);
  }
  // Unlike the hierarchy, members are not looked up by id suffix.
  const auto member_name_of = [&](std::string_view id) {
    if (auto found = member_names.find(id); found != member_names.end()) return std::string(found->second);
    const auto at = id.rfind("::");
    return std::string(at == std::string_view::npos ? id : id.substr(at + 2));
  };
  std::set<std::string> methods, uses, used_by;
  if (!type_ids.empty()) {
    for (const backend::EdgeRow& edge : edges) {
      const bool from_type = type_ids.contains(edge.source);
      if (edge.relation == "HAS_METHOD" && from_type) {
        methods.insert(member_name_of(edge.target));
      } else if (edge.relation == "USES_TYPE" && from_type) {
        std::string used = member_name_of(edge.target);
        if (used != name) uses.insert(std::move(used));
      } else if (edge.relation == "USES_TYPE" && type_ids.contains(edge.target)) {
        std::string user = member_name_of(edge.source);
        if (user != name) used_by.insert(std::move(user));
      }
    }
  }
  std::string body = hierarchy_lines(hierarchy);
  const std::pair<const char*, const std::set<std::string>*> sets[] = {
      {"methods", &methods}, {"uses types", &uses}, {"used by types", &used_by}};
  for (const auto& [label, names] : sets)
    if (!names->empty()) body += fmt::format("  {}: {}\n", label, fmt::join(*names, ", "));
  if (body.empty()) body = "  (no relationships, members, or type usages recorded)\n";
  return fmt::format("Type graph of {}\n{}", name, body);
}

namespace {

struct GraphListing {
  std::vector<backend::NodeRow> nodes;
  std::vector<backend::EdgeRow> edges;
};

// Both whole-graph listings; the lock is held only while they run.
std::expected<GraphListing, std::string> list_graph(mcp::McpServerState& state) {
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(std::move(access.error()));
  auto nodes = (*access)->all_nodes();
  if (!nodes) return std::unexpected(fmt::format("query_all_nodes failed: {}", nodes.error().message()));
  auto edges = (*access)->all_edges();
  if (!edges) return std::unexpected(fmt::format("query_all_edges failed: {}", edges.error().message()));
  return GraphListing{std::move(*nodes), std::move(*edges)};
}

}  // namespace

mcp::ToolResult handle_code_type_graph(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& /*context*/) {
  const std::optional<std::string> type = type_argument(arguments);
  if (!type) return std::unexpected(handlers_core::missing_argument("type"));
  auto graph = list_graph(state);
  if (!graph) return std::unexpected(std::move(graph.error()));
  return render_type_graph(*type, graph->nodes, graph->edges);
}

mcp::ToolResult handle_code_hierarchy(mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext& /*context*/) {
  const std::optional<std::string> type = type_argument(arguments);
  if (!type) return std::unexpected(handlers_core::missing_argument("type"));
  auto graph = list_graph(state);
  if (!graph) return std::unexpected(std::move(graph.error()));
  return format_type_hierarchy(build_type_hierarchy(*type, node_pairs(graph->nodes), graph->edges));
}

}  // namespace handlers_analysis
