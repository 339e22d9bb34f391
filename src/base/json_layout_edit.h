// Writing a changed JSON document back over the user's own file (a client's
// settings, a project's .mcp.json) without reformatting it: every member and
// element whose value did not change keeps its bytes, so is the whitespace
// around them, the order of the keys and the file's last line end. Only
// the members that were added, removed or given another value are written
// anew, in the layout the file already uses (its indentation, its ": ").
//
// The JSON library sorts keys and re-indents on output: a one-entry change
// used to rewrite the whole file, which shows as a diff of every line in a
// committed .mcp.json or a dotfile repository.
//
// Thread-safe: plain functions.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace base {

// True when the two values are equal, with 1 and 1.0 told apart, unlike
// the library's ==, so that a number's spelling is kept only when its value
// and kind are the same (1 read as unsigned and 1 built as signed are one).
bool json_strictly_equal(const nlohmann::json& a, const nlohmann::json& b);

// The text of `updated` laid out like `original`: the original's bytes
// wherever the value is unchanged. When `original` is not plain JSON (it
// holds comments, repeats a key, or cannot be read), or the edit would not
// read back as exactly `updated`, or is an empty "{}" with no layout to
// keep, the answer is `updated` written with `indent` spaces, as the
// writers did before.
std::string json_text_keeping_layout(std::string_view original, const nlohmann::json& updated, int indent = 2);

}  // namespace base
