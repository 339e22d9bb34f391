// The def-use pass of the indexing pipeline: the def-use pairs of a whole
// file as code-graph nodes (node_type "variable", one per variable of an
// owner) and DEF_USE edges from the owner to each of them, which the pipeline
// appends to the file's own.
//
// The owner is the innermost FUNCTION, METHOD or ROUTE entity whose rows
// enclose the definition line, else the file's node. A variable's node and
// edge carry the definition line of the first pair seen (the node its
// zero-based row, as every code node; the edge the one-based line, as call
// lines); use lines are not stored.
//
// Pure: parses afresh unless handed the tree, keeps nothing; safe from any
// thread.
#pragma once

#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/cfg/cfg_pass.h"
#include "parse/code_records.h"
#include "parse/dataflow/def_use.h"
#include "parse/enclosing_entity.h"

namespace dataflow {

// Empty for a path whose language has no table, or a failed parse. Uses only
// the entities of `file` (their zero-based rows). `tree` as in cfg::cfg_pass.
cfg::PassOutput dfg_pass(std::string_view file_path, std::string_view source, const parser::ParsedFile& file,
                         const TSTree* tree = nullptr);

// The pass over the function entries of the flat list of a tree of the
// path's language, found already (as function_indexes finds them), with
// owner ids from `owners` (made for this path and file's entities).
cfg::PassOutput dfg_pass_over(std::string_view file_path, std::string_view source, const cfg::FlatTree& tree,
                              const std::vector<cfg::FlatTree::Index>& functions, graph::EnclosingEntityIds& owners);

// The same from the pairs def_use_edges gives for the whole text in the
// path's language, for a caller that has them already (the taint passes
// read the same pairs, so they are worked out once per file).
cfg::PassOutput dfg_pass_from_pairs(std::string_view file_path, const std::vector<DefUseEdge>& pairs,
                                    graph::EnclosingEntityIds& owners);

}  // namespace dataflow
