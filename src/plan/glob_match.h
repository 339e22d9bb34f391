// The component glob of claimed files and protected paths: a pattern and a
// path are split at "/" (empty components kept); "**" alone matches any
// number of whole path components, zero included; inside one component "*"
// matches any run of bytes and "?" exactly one byte, every other byte only
// itself (case-sensitive, no classes or escapes).
//
// Both matchers run in time polynomial in their inputs: a component is
// matched with the classic last-star backtrack, and the component walk keeps
// a memo of (pattern, path) positions tried after a "**". Pure; safe from
// any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plan {

bool glob_match_segment(std::string_view pattern, std::string_view text);

bool glob_match_components(const std::vector<std::string_view>& pattern, const std::vector<std::string_view>& path);

// The components of a text split at every "/"; "" gives one empty component.
std::vector<std::string_view> split_components(std::string_view text);

// The whole path matches the whole pattern, both split at "/".
bool glob_match_path(std::string_view pattern, std::string_view path);

}  // namespace plan
