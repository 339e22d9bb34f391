// See ts_signature_lines.h.
#include "parse/ts_signature_lines.h"

#include <cstddef>

namespace parser {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Bytes from 0x80 up count as part of a name, so a line ending in a non-ASCII letter still ends a
// type; the cast matters because plain `char` may be signed.
bool ends_a_type(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == ')' || c == ']' || c == '>' || c == '}' || static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::optional<std::string> ts_signature_lines_separated(std::string_view source) {
  std::optional<std::string> out;
  // The last character of the last line holding code, 0 before any.
  char last_code = 0;
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    if (end == std::string_view::npos) end = source.size();
    std::size_t first = at;
    while (first < end && is_blank(source[first])) ++first;
    std::size_t last = end;
    while (last > first && is_blank(source[last - 1])) --last;
    const std::string_view text = source.substr(first, last - first);
    // Skipped lines leave `last_code` alone, so a signature under a doc comment is still compared
    // with the member above that comment.
    const bool comment = text.starts_with("//") || text.starts_with("/*") || text.starts_with("*");
    if (!text.empty() && !comment) {
      // `first > at` means the line's first character is a blank, so overwriting it loses no code
      // and moves no offset.
      if (text.front() == '<' && first > at && ends_a_type(last_code)) {
        if (!out) out.emplace(source);
        (*out)[at] = ';';
      }
      last_code = text.back();
    }
    at = end + 1;
  }
  return out;
}

}  // namespace parser
