// A text with its spaces, tabs and line breaks taken out: `parser\n
// .next` as `parser.next`, for reading what a written call or handler
// names whatever its layout. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace base {

// A call's text holds the whole chain before it, so a walker runs this
// over a long chain once per link: it reads at memory's pace.
std::string without_spaces(std::string_view text);

}  // namespace base
