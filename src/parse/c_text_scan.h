// The byte tests every reader of C and C++ text as written shares: the
// macro blankers scan the source before the grammar sees it.
#pragma once

#include <cstddef>
#include <string_view>

namespace parser::c_text_scan {

inline bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The first byte at or after `at` that is no white space (line breaks
// included); the text's size when none is.
inline std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

}  // namespace parser::c_text_scan
