// What a file path says to the tool handlers: whether it is the file an
// agent named with a hint, and which language family its extension belongs
// to (the cross-file call resolution only links calls within one family).
//
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace mcp {

// True when the hint, with backslashes read as slashes and any leading "./"
// repetitions removed, is a substring of the path. An empty hint matches
// every path.
bool file_matches_hint(std::string_view path, std::string_view hint);

// The family of the text after the last "." ("c", "js", "py", "rs", "go",
// "php", "cs", "rb", "kt", "java", "swift"), compared case-sensitively;
// nothing for any other extension.
std::optional<std::string_view> language_family(std::string_view path);

}  // namespace mcp
