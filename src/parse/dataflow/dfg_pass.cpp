// The per-file def-use pass; see dfg_pass.h.
#include "parse/dataflow/dfg_pass.h"

#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "parse/cfg/fresh_parse.h"
#include "parse/dataflow/def_use.h"
#include "parse/dataflow/dfg_language_table.h"
#include "parse/enclosing_entity.h"

namespace dataflow {
namespace {

struct OwnerVariableHash {
  std::size_t operator()(const std::pair<const std::string*, std::string_view>& key) const {
    return std::hash<const void*>{}(key.first) ^ (std::hash<std::string_view>{}(key.second) << 1);
  }
};

}  // namespace

cfg::PassOutput dfg_pass(std::string_view file_path, std::string_view source, const parser::ParsedFile& file,
                         const TSTree* tree) {
  cfg::PassOutput out;
  parser::Language language = cfg::pass_language(file_path);
  if (!dfg_table(language)) return out;
  cfg::OwnedTree own_tree;
  TSNode root = cfg::tree_root_for(language, source, tree, own_tree);
  if (ts_node_is_null(root)) return out;
  graph::EnclosingEntityIds owners(file_path, file.entities);
  return dfg_pass_over(file_path, source, collect_function_nodes(root, language), owners);
}

cfg::PassOutput dfg_pass_over(std::string_view file_path, std::string_view source,
                              const std::vector<TSNode>& functions, graph::EnclosingEntityIds& owners) {
  if (functions.empty()) return {};
  const std::vector<DefUseEdge> pairs = def_use_edges_of(functions, source, cfg::pass_language(file_path));
  return dfg_pass_from_pairs(file_path, pairs, owners);
}

cfg::PassOutput dfg_pass_from_pairs(std::string_view file_path, const std::vector<DefUseEdge>& pairs,
                                    graph::EnclosingEntityIds& owners) {
  cfg::PassOutput out;
  auto& [nodes, edges] = out;
  // (owner, variable) pairs already handled; the owner strings live in
  // `owners`, the variable names in `pairs`, so views are enough.
  std::unordered_set<std::pair<const std::string*, std::string_view>, OwnerVariableHash> handled;
  std::unordered_set<std::string> variable_ids;
  std::unordered_set<std::string> edges_seen;
  for (const DefUseEdge& pair : pairs) {
    const std::string& owner = owners.id_for(pair.def_line, graph::LineSpan::through_end);
    if (!handled.insert({&owner, pair.variable}).second) continue;
    std::string variable_id = "dfvar:" + owner + ":" + pair.variable;
    if (variable_ids.insert(variable_id).second) {
      parser::CodeNode node;
      node.id = variable_id;
      node.name = pair.variable;
      node.node_type = "variable";
      node.file_path = std::string(file_path);
      node.start_line = node.end_line = pair.def_line;
      nodes.push_back(std::move(node));
    }
    // Entities that share a stored id share an owner string too.
    if (!edges_seen.insert(owner + '\n' + variable_id).second) continue;
    parser::CodeEdge edge;
    edge.source = owner;
    edge.target = std::move(variable_id);
    edge.target_name = pair.variable;
    edge.call_line = pair.def_line;
    edge.relation = parser::EdgeRelation::DefUse;
    edges.push_back(std::move(edge));
  }
  return out;
}

}  // namespace dataflow
