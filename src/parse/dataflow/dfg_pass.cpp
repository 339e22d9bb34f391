// The per-file def-use pass; see dfg_pass.h.
#include "parse/dataflow/dfg_pass.h"

#include <string>
#include <unordered_set>

#include "parse/cfg/fresh_parse.h"
#include "parse/dataflow/def_use.h"
#include "parse/dataflow/dfg_language_table.h"
#include "parse/enclosing_entity.h"

namespace dataflow {

cfg::PassOutput dfg_pass(std::string_view file_path, std::string_view source, const parser::ParsedFile& file,
                         const TSTree* tree) {
  cfg::PassOutput out;
  parser::Language language = cfg::pass_language(file_path);
  if (!dfg_table(language)) return out;
  cfg::OwnedTree own_tree;
  TSNode root = cfg::tree_root_for(language, source, tree, own_tree);
  if (ts_node_is_null(root)) return out;
  auto& [nodes, edges] = out;
  std::unordered_set<std::string> variable_ids;
  std::unordered_set<std::string> edges_seen;
  for (DefUseEdge& pair : def_use_edges(root, source, language)) {
    std::string owner =
        graph::enclosing_entity_id(file_path, file.entities, pair.def_line, graph::LineSpan::through_end);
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
    if (!edges_seen.insert(owner + '\n' + variable_id).second) continue;
    parser::CodeEdge edge;
    edge.source = std::move(owner);
    edge.target = std::move(variable_id);
    edge.target_name = std::move(pair.variable);
    edge.call_line = pair.def_line;
    edge.relation = parser::EdgeRelation::DefUse;
    edges.push_back(std::move(edge));
  }
  return out;
}

}  // namespace dataflow
