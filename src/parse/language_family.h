// The language family of a file path: files of one family (C and C++
// headers and sources, the JavaScript and TypeScript dialects, ...) can call
// into each other, which cross-file call resolution relies on.
#pragma once

#include <optional>
#include <string_view>

namespace parser {

// The family of the text after the path's last "." (the whole path when it
// has none), compared case-sensitively: "c", "js", "py", "rs", "go", "php",
// "cs", "rb", "kt", "java" or "swift"; none for anything else.
std::optional<std::string_view> language_family(std::string_view path);

}  // namespace parser
