// The per-file control-flow pass; see cfg_pass.h.
#include "parse/cfg/cfg_pass.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "parse/cfg/cfg_builder.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/cfg/function_cfg.h"
#include "parse/enclosing_entity.h"

namespace cfg {

PassOutput cfg_pass(std::string_view file_path, std::string_view source, const parser::ParsedFile& file,
                    const TSTree* tree) {
  PassOutput out;
  parser::Language language = pass_language(file_path);
  const CfgLanguageTable* table = cfg_table(language);
  if (!table) return out;
  OwnedTree own_tree;
  TSNode root = tree_root_for(language, source, tree, own_tree);
  if (ts_node_is_null(root)) return out;
  auto& [nodes, edges] = out;
  std::unordered_set<std::string> block_ids;
  std::unordered_set<std::string> edge_keys;
  // Per owner id, the first block number not yet used by its functions.
  std::unordered_map<std::string, std::uint64_t> next_number;
  for (TSNode function : collect_function_nodes(root, *table)) {
    std::uint64_t row = ts_node_start_point(function).row;
    std::string owner = graph::enclosing_entity_id(file_path, file.entities, row, graph::LineSpan::row_inside);
    std::uint64_t& first_number = next_number[owner];
    FunctionCfg graph = build_for_function(function, function_name_of(function, source), owner, *table, first_number);
    first_number += graph.blocks.size();
    for (CfgBlock& block : graph.blocks) {
      if (!block_ids.insert(block.id).second) continue;
      parser::CodeNode node;
      node.id = std::move(block.id);
      node.name = std::move(block.label);
      node.node_type = "block";
      node.file_path = std::string(file_path);
      node.start_line = node.end_line = block.line;
      nodes.push_back(std::move(node));
    }
    for (CfgEdge& edge : graph.edges) {
      std::string key = edge.from + '\n' + edge.to + '\n' + std::string(parser::edge_relation_name(edge.relation));
      if (!edge_keys.insert(std::move(key)).second) continue;
      parser::CodeEdge code_edge;
      code_edge.source = std::move(edge.from);
      code_edge.target = std::move(edge.to);
      code_edge.relation = edge.relation;
      edges.push_back(std::move(code_edge));
    }
  }
  return out;
}

}  // namespace cfg
