// Which bytes of a C or C++ text are code: the rewriters that blank or
// replace macros in place must never touch a word in a comment, a string
// or a character literal, where it is text, not a macro.
#pragma once

#include <string_view>
#include <vector>

namespace parser {

// One flag a byte: false inside a comment, a string literal (raw strings
// included) or a character literal.
std::vector<bool> code_bytes(std::string_view text);

}  // namespace parser
