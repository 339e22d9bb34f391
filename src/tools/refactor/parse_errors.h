// The re-parse check of the edit tools: how many syntax-error and missing
// nodes tree-sitter finds in a text, for the languages the check knows
// (by extension, case-sensitive: py; js, mjs, cjs, jsx; ts; tsx; rs; go;
// php). Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace handlers_refactor {

// None for another extension (or none: ".bashrc", ".."), or when the text
// cannot be parsed.
std::optional<std::uint64_t> count_parse_errors_in(std::string_view path, std::string_view text);

// The same count for every language that has a grammar, chosen from the
// path's extension as the per-file passes choose it; none for a path of no
// known language. A tree always comes back even for broken code, so this
// count, not whether a tree came back, tells whether a text parses.
std::optional<std::uint64_t> count_syntax_errors_in(std::string_view path, std::string_view text);

// The same over the file read as UTF-8 text (none when it cannot be read).
std::optional<std::uint64_t> count_parse_errors(const std::filesystem::path& path);

}  // namespace handlers_refactor
