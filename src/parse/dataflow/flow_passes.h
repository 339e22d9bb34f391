// The def-use and control-flow passes together over one tree, as the
// indexing pipeline runs them: the function nodes of both are found in a
// single walk of the tree, which would otherwise be walked once per pass.
// The results equal those of dfg_pass and cfg_pass run one after the other.
//
// Pure: parses afresh unless handed the tree, keeps nothing; safe from any
// thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/cfg/cfg_pass.h"
#include "parse/code_records.h"
#include "parse/dataflow/def_use.h"

namespace dataflow {

// Which passes to run (the pipeline's CV_DFG and CV_CFG switches).
struct FlowPassChoice {
  bool def_use = true;
  bool control_flow = true;
};

struct FlowPassOutputs {
  cfg::PassOutput def_use;       // as dfg_pass gives it; empty when not chosen
  cfg::PassOutput control_flow;  // as cfg_pass gives it; empty when not chosen
  // The pairs the def-use part was made from, as def_use_edges gives them
  // for the whole text, when they were worked out here (not handed in).
  std::optional<std::vector<DefUseEdge>> def_use_pairs;
};

// `tree` as in cfg::cfg_pass. `def_use_pairs`, when given, are the pairs
// def_use_edges gives for the whole text in the path's language (the caller
// worked them out already); the def-use part is then made from them instead
// of walking the functions again.
FlowPassOutputs flow_passes(std::string_view file_path, std::string_view source, const parser::ParsedFile& file,
                            const TSTree* tree = nullptr, FlowPassChoice choice = {},
                            const std::vector<DefUseEdge>* def_use_pairs = nullptr);

}  // namespace dataflow
