// The control-flow pass of the indexing pipeline: the graph of every
// function of one file as code-graph nodes (node_type "block") and edges,
// which the pipeline appends to the file's own.
//
// Blocks hang under the stored id of the innermost FUNCTION, METHOD or ROUTE
// entity that encloses the function, else under the file's node. When
// several functions share that owner (a lambda inside a method, two functions
// outside any entity), the later ones continue its block numbering, so every
// block id of a file is unique and each edge joins its own function's blocks.
//
// Pure: parses afresh, keeps nothing; safe from any thread.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/cfg/flat_tree.h"
#include "parse/code_records.h"
#include "parse/enclosing_entity.h"

namespace cfg {

using PassOutput = std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>>;

// Empty for a path whose language has no table, or a failed parse. Uses only
// the entities of `file` (their zero-based rows). A caller that still holds
// the tree `source` was parsed into passes it as `tree`, which spares a
// second parse; a tree of another grammar is ignored.
PassOutput cfg_pass(std::string_view file_path, std::string_view source, const parser::ParsedFile& file,
                    const TSTree* tree = nullptr);

// The pass over the function entries of the flat list of a tree of
// `language` (the file's, as its parse chose it) parsed from `source`, found
// already (in the order of collect_function_nodes), with owner ids from
// `owners` (made for this path and file's entities).
PassOutput cfg_pass_over(std::string_view file_path, std::string_view source, parser::Language language,
                         const FlatTree& tree, const std::vector<FlatTree::Index>& functions,
                         graph::EnclosingEntityIds& owners);

}  // namespace cfg
