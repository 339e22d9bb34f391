// Small pure text routines of the dashboard's views. (The credential
// redaction the memory tools apply before the cloud digest is
// base::redact_secret_lines, one routine for every caller.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace squad_tui {

// 999, 1.0k … 1000.0k, 1.0M …
std::string format_compact_count(std::uint64_t n);
// The first non-blank line, trimmed, cut to 76 characters and "…".
std::string one_line_summary(std::string_view text);
// A word naming one of our own tools becomes its family word, followed by
// what stood after the name in the word ("`code_search`," → "corvane`,").
std::string mask_tool_word(std::string_view word);
// The `text` strings of the items of type "text", in order (borrowed from
// the items).
std::vector<std::string_view> content_texts(const std::vector<nlohmann::json>& items);
// At most `max` characters (Unicode scalar values, not cells): a longer text
// keeps max − 1 of them and ends with "…".
std::string cut_with_ellipsis(std::string_view text, std::size_t max);

}  // namespace squad_tui
