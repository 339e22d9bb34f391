// Where a C preprocessor line ends: physical lines joined by a trailing
// backslash make one logical line, which is what a directive spans.
#pragma once

#include <cstddef>
#include <string_view>

namespace parser {

// The end of the logical line that begins at `start`: the offset of the
// newline that ends it, or text.size() when the text ends first. A
// backslash before a newline (or before "\r\n") joins the next line.
std::size_t logical_line_end(std::string_view text, std::size_t start);

}  // namespace parser
