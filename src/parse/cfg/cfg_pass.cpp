// The per-file control-flow pass; see cfg_pass.h.
#include "parse/cfg/cfg_pass.h"

#include <string>
#include <unordered_map>

#include "parse/cfg/cfg_builder.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/cfg/function_cfg.h"
#include "parse/enclosing_entity.h"
#include "parse/line_base.h"

namespace cfg {

PassOutput cfg_pass(std::string_view file_path, std::string_view source, const parser::ParsedFile& file,
                    const TSTree* tree) {
  PassOutput out;
  parser::Language language = pass_language(file_path, source);
  const CfgGrammar* grammar = cfg_grammar(language);
  if (!grammar) return out;
  OwnedTree own_tree;
  TSNode root = tree_root_for(language, source, tree, own_tree);
  if (ts_node_is_null(root)) return out;
  graph::EnclosingEntityIds owners(file_path, file.entities);
  const FlatTree flat(root);
  std::vector<FlatTree::Index> functions;
  for (FlatTree::Index i = 0; i < flat.size(); ++i)
    if (grammar->kinds.of_symbol(flat.symbol(i)) & kFunctionKind) functions.push_back(i);
  return cfg_pass_over(file_path, source, language, flat, functions, owners);
}

PassOutput cfg_pass_over(std::string_view file_path, std::string_view source, parser::Language language,
                         const FlatTree& tree, const std::vector<FlatTree::Index>& functions,
                         graph::EnclosingEntityIds& owners) {
  PassOutput out;
  if (functions.empty()) return out;
  const CfgGrammar* grammar = cfg_grammar(language);
  if (!grammar) return out;
  auto& [nodes, edges] = out;
  // Per owner id, the first block number its functions have not used yet.
  // Owner and number together make every block id of the file unique, and
  // each builder adds an edge once, so no edge can repeat across functions.
  std::unordered_map<std::string, std::uint64_t> next_number;
  // All graphs first, so the node and edge lists are allocated once.
  std::vector<FunctionCfg> graphs;
  graphs.reserve(functions.size());
  std::size_t block_count = 0;
  std::size_t edge_count = 0;
  for (FlatTree::Index function : functions) {
    std::uint64_t row = ts_node_start_point(tree.node(function)).row;
    const std::string& owner = owners.id_for(row, graph::LineSpan::row_inside);
    std::uint64_t& first_number = next_number[owner];
    // The pass stores no function names, so none is read.
    FunctionCfg& graph = graphs.emplace_back(build_for_function(tree, function, source, {}, owner, *grammar, first_number));
    first_number += graph.blocks.size();
    block_count += graph.blocks.size();
    edge_count += graph.edges.size();
  }
  nodes.reserve(block_count);
  edges.reserve(edge_count);
  for (FunctionCfg& graph : graphs) {
    for (CfgBlock& block : graph.blocks) {
      parser::CodeNode& node = nodes.emplace_back();
      node.id = std::move(block.id);
      node.name = std::move(block.label);
      node.node_type = "block";
      node.file_path = std::string(file_path);
      // The block's line counts from one; stored as every code node's line
      // is, a zero-based row.
      node.start_line = node.end_line = graph::stored_row(static_cast<std::int64_t>(block.line));
    }
    for (CfgEdge& edge : graph.edges) {
      parser::CodeEdge& code_edge = edges.emplace_back();
      code_edge.source = std::move(edge.from);
      code_edge.target = std::move(edge.to);
      code_edge.relation = edge.relation;
    }
  }
  return out;
}

}  // namespace cfg
