// Both flow passes over one walk of the tree; see flow_passes.h.
#include "parse/dataflow/flow_passes.h"

#include <optional>
#include <vector>

#include "parse/cfg/cfg_language_table.h"
#include "parse/cfg/flat_tree.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/cfg/kept_flat_trees.h"
#include "parse/cfg/tree_reading.h"
#include "parse/dataflow/dfg_language_table.h"
#include "parse/dataflow/def_use.h"
#include "parse/dataflow/dfg_pass.h"

namespace dataflow {

FlowPassOutputs flow_passes(std::string_view file_path, std::string_view source, const parser::ParsedFile& file,
                            const TSTree* tree, FlowPassChoice choice,
                            const std::vector<DefUseEdge>* def_use_pairs) {
  FlowPassOutputs out;
  parser::Language language = cfg::pass_language(file_path, source);
  const DfgGrammar* dfg = choice.def_use ? dfg_grammar(language) : nullptr;
  const cfg::CfgGrammar* cfg = choice.control_flow ? cfg::cfg_grammar(language) : nullptr;
  if (!dfg && !cfg) return out;
  cfg::OwnedTree own_tree;
  TSNode root = cfg::tree_root_for(language, source, tree, own_tree);
  if (ts_node_is_null(root)) return out;
  // The tree is read once into a flat list (at its parse, when the parse
  // kept one); the function nodes of both passes and the def-use walks of
  // their bodies come from that list.
  std::optional<cfg::FlatTree> own_list;
  const cfg::FlatTree* kept = cfg::kept_flat_tree_of(root);
  const cfg::FlatTree& flat = kept ? *kept : own_list.emplace(root);
  const bool find_dfg = dfg && !def_use_pairs;  // pairs in hand need no def-use walk
  std::vector<cfg::FlatTree::Index> dfg_functions;
  std::vector<cfg::FlatTree::Index> cfg_functions;
  for (cfg::FlatTree::Index i = 0; i < flat.size(); ++i) {
    const TSSymbol symbol = flat.symbol(i);
    if (find_dfg && (dfg->kinds.of_symbol(symbol) & kFunctionKind)) dfg_functions.push_back(i);
    if (cfg && (cfg->kinds.of_symbol(symbol) & cfg::kFunctionKind)) cfg_functions.push_back(i);
  }
  graph::EnclosingEntityIds owners(file_path, file.entities);  // shared: each entity's id is made once
  if (dfg && def_use_pairs) {
    out.def_use = dfg_pass_from_pairs(file_path, *def_use_pairs, owners);
  } else if (dfg) {
    out.def_use_pairs = def_use_edges_of(flat, dfg_functions, source, language);
    out.def_use = dfg_pass_from_pairs(file_path, *out.def_use_pairs, owners);
  }
  if (cfg) out.control_flow = cfg::cfg_pass_over(file_path, source, language, flat, cfg_functions, owners);
  return out;
}

}  // namespace dataflow
