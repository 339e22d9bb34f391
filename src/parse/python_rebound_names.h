// Python definitions made in a branch the assumed interpreter never
// enters whose name the module's running code binds some other way:
//
//     if sys.version_info < (3,):
//         def bytes_to_list(byte_string): ...    # never made on 3.11
//     else:
//         bytes_to_list = list                   # what the name holds
//
// On the interpreter the index assumes, the module's name is the
// assignment's (a builtin here), so a call of it from code that runs
// reaches no function of the project; the def answers only calls made in
// an untaken branch itself. A def of an untaken branch with no other
// binding in sight stays the fallback it was (the module may be read
// under another interpreter, and nothing else is named so). The FILE
// node keeps the names of such defs ("#rebound bytes_to_list,chr_cls", an
// entry beside "#untaken") for the calls of other files, which know a
// lone def by its name and file alone. Pure; reads the module's own
// level, never the bodies of defs and classes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/code_records.h"
#include "parse/python_version_branches.h"

namespace parser {

// The names of the module-level defs and classes of `entities` that all
// lie in the `untaken` blocks and that the module's statements outside
// those blocks assign (`name = ...`, a tuple or list of names) or import,
// in source order. (A name with a def where the code runs is that def's.)
std::vector<std::string> python_rebound_names(TSNode root, std::string_view source,
                                              const std::vector<RowSpan>& untaken,
                                              const std::vector<ParsedEntity>& entities);

// The FILE node's entry for them, and back; "" and none for none.
std::string encode_python_rebound(const std::vector<std::string>& names);
std::vector<std::string> decode_python_rebound(std::string_view text);

// The items of a FILE node's entry "<tag> a,b,c" among `text`'s entries
// (";"-separated), in order; the tag ends in its space ("#rebound ").
std::vector<std::string_view> python_entry_items(std::string_view tag, std::string_view text);

}  // namespace parser
