// Python definitions of one name that a module makes in the alternatives
// of one conditional whose test the index cannot decide:
//
//     if HAVE_SSL:
//         def validate(option, value): ...
//         def validate_allowed(option, value):
//             return validate(option, value)      # this branch's validate
//     else:
//         def validate(option, dummy): ...
//         def validate_allowed(option, dummy):
//             return validate(option, dummy)      # and this one's
//
// Only one branch runs, so a function made in it sees the definition made
// beside it, never its twin. (Tests of the interpreter, which the index
// decides, are python_version_branches'.) The FILE node keeps the rows of
// such conditionals and of their alternatives. Pure; reads the module's
// top-level statements only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/code_records.h"
#include "parse/python_version_branches.h"

namespace parser {

struct PythonBranchTwins {
  std::vector<RowSpan> conditionals;  // each `if` or `try` statement, whole
  std::vector<RowSpan> alternatives;  // each of their blocks only one of which runs
};

// The module-level `if`/`elif`/`else` chains and `try`/`except` statements
// of `root` in two or more of whose blocks a def or class of one name is
// made, in source order. (A `try`'s `else` and `finally` run beside its
// body: they are no alternatives.)
PythonBranchTwins python_branch_twins(TSNode root, const std::vector<ParsedEntity>& entities);

// The entries a Python FILE node keeps them in beside its module variables
// ("#conditional 2-14;#alternative 3-7,9-14"), and back; "" for none.
std::string encode_python_branch_twins(const PythonBranchTwins& twins);
PythonBranchTwins decode_python_branch_twins(std::string_view text);

// Of the definitions `candidates` (zero-based start rows), those a bare call
// at `row` sees when each of them lies in an alternative of the one
// conditional that also holds the call: the ones of the call's own
// alternative. Empty when any lies elsewhere, or when the call's
// alternative holds none or all of them.
std::vector<std::size_t> python_branch_twins_seen(const PythonBranchTwins& twins, std::uint64_t row,
                                                  const std::vector<std::uint64_t>& candidates);

// Whether rows `a` and `b` lie in two alternatives of one conditional:
// definitions of which only one is made.
bool python_branch_rivals(const PythonBranchTwins& twins, std::uint64_t a, std::uint64_t b);

}  // namespace parser
