// The one control-flow builder for every language: it reads a function's
// body through the language's table and returns its blocks and edges.
//
// Recursion descends only through if, loop and try statements, each of which
// takes a block first, so the block cap also bounds the call depth.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "parse/cfg/cfg_language_table.h"
#include "parse/cfg/cfg_records.h"
#include "parse/cfg/flat_tree.h"

namespace cfg {

// The graph of the function's "body" child (no blocks without one). Blocks
// are numbered from `first_number` on, at most kMaxBlocksPerFunction of them.
// `source` is the text the tree was parsed from (a goto finds its label by
// the label's name).
FunctionCfg build_for_function(TSNode function, std::string_view source, std::string name,
                               std::string_view function_id, const CfgGrammar& grammar,
                               std::uint64_t first_number = 0);

// The same for the function at entry `function` of the flat list of its
// tree, which the builder then reads instead of the tree.
FunctionCfg build_for_function(const FlatTree& tree, FlatTree::Index function, std::string_view source,
                               std::string name, std::string_view function_id, const CfgGrammar& grammar,
                               std::uint64_t first_number = 0);

// The short label of a statement's block: "for", "while", "do", "loop",
// "return", "break", "continue" by prefix, else the kind itself.
std::string block_label(std::string_view kind);

}  // namespace cfg
