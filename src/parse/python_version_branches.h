// The branches of a Python file's `if` statements that test the
// interpreter itself and that the interpreter the index assumes never runs:
//
//     if sys.version_info >= (3, 8):
//         def get_origin(tp): ...      # runs
//     else:
//         def get_origin(tp): ...      # never runs on 3.11
//
// Both definitions stay in the graph; a call of the name reaches the one
// of the branch that runs. The assumed interpreter is CPython 3.11 on
// Linux (Debian bookworm's python3, the interpreter a project set up on
// this system runs under). Conditions read: `sys.version_info` (whole,
// sliced, indexed, `.major`/`.minor`) against a tuple or an integer,
// `sys.platform` and `os.name` against a string (==, !=, in, not in,
// `.startswith`), a module variable the file's top level assigns one of
// those once (`py3k = sys.version_info >= (3, 0)`, then `if py3k:`), and
// `not`, `and`, `or` of those. Any other condition is
// unknown and leaves every branch of its statement in play. Pure; reads
// the tree without recursion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

namespace parser {

// Zero-based first and last rows of a branch's block.
using RowSpan = std::pair<std::uint64_t, std::uint64_t>;

// The blocks of `root`'s version and platform tests the assumed
// interpreter never enters, in source order.
std::vector<RowSpan> python_untaken_branches(TSNode root, std::string_view source);

// The texts of the module-level imports that lie in those blocks
// (`else: from .compat import cached_property` under `if sys.version_info
// >= (3, 8): from functools import cached_property`), as the walker keeps
// import texts.
std::vector<std::string> python_untaken_imports(TSNode root, std::string_view source, const std::vector<RowSpan>& spans);

// The text a Python FILE node keeps them in beside its module variables
// (an entry "#untaken 4-9,20-31" of the field list, a name no field has,
// so readers of the fields pass over it), and back; "" for none.
std::string encode_python_untaken(const std::vector<RowSpan>& spans);
std::vector<RowSpan> decode_python_untaken(std::string_view text);

// The same for any entry of rows a FILE node keeps: "<tag> 4-9,20-31".
std::string encode_python_rows(std::string_view tag, const std::vector<RowSpan>& spans);
std::vector<RowSpan> decode_python_rows(std::string_view tag, std::string_view text);

// Whether `row` lies in one of `spans`.
bool in_untaken_branch(const std::vector<RowSpan>& spans, std::uint64_t row);

}  // namespace parser
