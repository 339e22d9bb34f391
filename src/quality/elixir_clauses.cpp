/*
 * Groups Elixir definitions by file, module and name in one pass over the nodes, then returns the
 * uncalled members of the groups in which a call names at least one. The returned ids are views,
 * so the text behind `nodes` must outlive the set.
 */
#include "quality/elixir_clauses.h"

#include <map>
#include <unordered_map>

#include "parse/call_rules.h"

namespace handlers_quality {

std::unordered_set<std::string_view> elixir_clauses_of_called(const std::vector<backend::NodeView>& nodes,
                                                              const DeadCodeEdges& edges,
                                                              const std::vector<char>& node_called) {
  std::unordered_map<std::string_view, std::string_view> module_of;
  for (const auto& edge : edges.edges())
    if (edge.relation == DeadCodeEdges::Relation::has_method) module_of.emplace(edges.id(edge.target), edges.id(edge.source));
  // (file, module, name) -> the definitions, and whether a call names one.
  std::map<std::tuple<std::string_view, std::string_view, std::string_view>,
           std::pair<std::vector<std::pair<std::string_view, bool>>, bool>>
      groups;
  for (const auto& node : nodes) {
    if ((node.node_type != "METHOD" && node.node_type != "FUNCTION") ||
        parser::language_of_path(node.file_path) != parser::Language::Elixir)
      continue;
    // The flag is found by the node's position in `nodes`, so `node` must stay a reference into
    // that vector and `node_called` must run parallel to it.
    const bool called = node_called[&node - nodes.data()] != 0;
    auto module = module_of.find(node.id);
    auto& [ids, any_called] =
        groups[{node.file_path, module == module_of.end() ? std::string_view() : module->second, node.name}];
    ids.emplace_back(node.id, called);
    any_called = any_called || called;
  }
  // With definitions A, B and C in one group and only A called, B and C are returned.
  std::unordered_set<std::string_view> reached;
  for (const auto& [key, group] : groups)
    if (group.second)
      for (const auto& [id, called] : group.first)
        if (!called) reached.insert(id);
  return reached;
}

}  // namespace handlers_quality
