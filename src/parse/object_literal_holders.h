// The variables that hold object literals of functions in a JavaScript or
// TypeScript file (`export const RowPagination: TableFeature = {
// getInitialState: (state) => .. }`, `const touchEvents = { moveHandler()
// {} }` inside a function): no class-like node stands for such a variable,
// so a reader asked for "RowPagination.getInitialState" finds the function
// through its row here. Pure: parses the text it is given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "parse/language.h"

namespace parser {

// By the zero-based row a property of the literal starts at (`key: () =>
// ..`, `key() {}`, `key: function () {}`), the name of the variable (or the
// plain name assigned, `handlers = {..}`) the literal is bound to. A
// literal nested in another literal's property, passed as an argument or
// returned, has no such name and is left out. Empty for a language other
// than JavaScript and TypeScript, or a text that does not parse.
std::map<std::uint64_t, std::string> object_literal_holders(Language language, std::string_view source);

}  // namespace parser
