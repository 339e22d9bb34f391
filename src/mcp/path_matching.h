// What a file path says to the tool handlers: whether it is the file an
// agent named with a hint. (A path's language family is
// parser::language_family.)
//
// Pure functions; safe from any thread.
#pragma once

#include <string_view>

namespace mcp {

// True when the hint, with backslashes read as slashes and any leading "./"
// repetitions removed, is a substring of the path. An empty hint matches
// every path.
bool file_matches_hint(std::string_view path, std::string_view hint);

// True when the hint, read as above, is the path itself (a leading "./" of
// the path removed too): of the files a hint matches (`include/x.hpp` is in
// `single_include/x.hpp` as well), the one it names whole.
bool file_is_hint(std::string_view path, std::string_view hint);

}  // namespace mcp
