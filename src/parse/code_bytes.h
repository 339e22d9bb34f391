// Which bytes of a C or C++ text are code: the rewriters that blank or
// replace macros in place must never touch a word in a comment, a string
// or a character literal, where it is text, not a macro.
#pragma once

#include <string_view>
#include <vector>

namespace parser {

// One flag a byte: false (0) inside a comment, a string literal (raw
// strings included) or a character literal. A byte each, not a bit: the
// rewriters read it at every byte of a file, and a bit's read costs
// several steps.
using CodeBytes = std::vector<unsigned char>;
CodeBytes code_bytes(std::string_view text);

}  // namespace parser
