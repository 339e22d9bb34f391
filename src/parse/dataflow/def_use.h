// Intra-function def-use pairs: for each use of a local name, the line of
// the definition it reads, decided by walk order over the syntax tree alone
// (no types, scopes or control flow). In an assignment the value is walked
// before the target is defined, so a use on the right-hand side reads the
// previous definition. Parameters are defined on the function's first line.
//
// Each call parses afresh with its own parser and keeps nothing; calls share
// nothing, so any thread may make them. The walks keep their own stack, so
// deeply nested input cannot exhaust the call stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/cfg/flat_tree.h"
#include "parse/language.h"

namespace dataflow {

struct DefUseEdge {
  std::string function;  // the function's name; empty for an anonymous one
  std::string variable;
  std::uint64_t def_line = 0;  // one-based
  std::uint64_t use_line = 0;  // one-based
  bool operator==(const DefUseEdge&) const = default;
};

// The pairs of every function (or only those named exactly `function_name`),
// in tree order, each pair once per function. Empty for a language without a
// table or a failed parse.
std::vector<DefUseEdge> def_use_edges(std::string_view source, parser::Language language,
                                      std::optional<std::string_view> function_name = std::nullopt);

// The same over a tree already parsed from `source` with the language's
// grammar.
std::vector<DefUseEdge> def_use_edges(TSNode root, std::string_view source, parser::Language language,
                                      std::optional<std::string_view> function_name = std::nullopt);

// Whether a function node named exactly `name` (its own name in the syntax)
// starts on one of the one-based lines first..last.
bool has_named_function(std::string_view source, parser::Language language, std::string_view name,
                        std::uint64_t first, std::uint64_t last);

// The pairs of the outermost function node that starts on one of the
// one-based lines first..last, whatever its name (none when no function
// starts there): an arrow bound by `const f =` without the arrows inside it.
std::vector<DefUseEdge> outermost_function_pairs(std::string_view source, parser::Language language,
                                                 std::uint64_t first, std::uint64_t last);

// Every function node under `root` (pre-order: nested functions follow the
// one that encloses them).
std::vector<TSNode> collect_function_nodes(TSNode root, parser::Language language);

// The entries of `tree` that are function nodes of the language, in list
// order (the order of collect_function_nodes).
std::vector<cfg::FlatTree::Index> function_indexes(const cfg::FlatTree& tree, parser::Language language);

// The pairs of the given function entries of `tree` (read from a tree parsed
// from `source` with the language's grammar), found already in that order.
std::vector<DefUseEdge> def_use_edges_of(const cfg::FlatTree& tree, const std::vector<cfg::FlatTree::Index>& functions,
                                         std::string_view source, parser::Language language,
                                         std::optional<std::string_view> function_name = std::nullopt);

}  // namespace dataflow
