// Python modules' second names of their own classes:
//
//     class Thing: ...
//     Alias = Thing          # `Alias()` makes a Thing
//
// The module's variable holds the class object, which its FILE node keeps
// as it keeps an object's ("Alias Thing"): what `Alias.go()` reaches is
// the same either way, but a call of the name itself makes the class only
// for the second name. The FILE node keeps them ("#classes Alias:Thing",
// an entry beside "#rebound") for the calls of other files
// (`from .kinds import Alias; Alias()`). Only a name the module's own
// level binds once, by a plain assignment below a class of its own top
// level that nothing else rebinds; a def's and a class body's names are
// their own. Pure.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/code_records.h"

namespace parser {

// (second name, class) in source order.
using PythonClassSecondNames = std::vector<std::pair<std::string, std::string>>;

PythonClassSecondNames python_class_second_names(TSNode root, std::string_view source,
                                                 const std::vector<ParsedEntity>& entities);

// The FILE node's entry for them, and back; "" and none for none.
std::string encode_python_class_second_names(const PythonClassSecondNames& names);
PythonClassSecondNames decode_python_class_second_names(std::string_view text);

}  // namespace parser
