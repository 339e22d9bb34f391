// Bare names a C function reads as values that may be object-like macros
// of another file: Linux's `#define current get_current()` makes every
// `current->mm` a call of `get_current`, though the syntax tree shows an
// identifier, no call. Which names are such macros only the headers the
// file includes say, so each candidate is recorded as a call of its own
// (ParsedCall::value_use) and the resolver links it only where the file
// sees such a macro; elsewhere it is nothing.
//
// To keep those records few, a candidate is a name with a lower-case
// letter, longer than two letters, read where a value is read (an
// argument, an operand, the object of `->` or `.`, a returned or assigned
// value), that the function does not declare (a parameter, a local) and
// the file does not define or declare at its own level; each is recorded
// once per function, at its first line. Pure.
#pragma once

#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/code_records.h"

namespace parser {

// Appends the candidates of each function definition under `root` that
// `entities` holds (a Function of the definition's first row), as calls
// from that function.
void add_value_macro_uses(std::vector<ParsedCall>& calls, TSNode root, std::string_view source,
                          const std::vector<ParsedEntity>& entities);

}  // namespace parser
