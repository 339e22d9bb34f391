#include "parse/directive_comments.h"

#include <cstddef>

namespace parser {

namespace {

// The index just past the literal opened by the quote at `at`.
std::size_t skip_literal(std::string_view text, std::size_t at) {
  const char quote = text[at];
  std::size_t i = at + 1;
  while (i < text.size() && text[i] != quote && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
  return i < text.size() ? i + 1 : text.size();
}

// Whether the directive goes on after `at`: something other than blanks
// before the physical line's end.
bool directive_goes_on(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at < text.size() && text[at] != '\n' && text[at] != '\r';
}

}  // namespace

std::optional<std::string> blank_comments_inside_directives(std::string_view source) {
  std::optional<std::string> out;
  bool line_start = true;  // only blanks since the last line break
  bool in_directive = false;
  std::size_t i = 0;
  while (i < source.size()) {
    const char c = source[i];
    if (c == '\n') {
      // A backslash (maybe before a carriage return) continues a directive.
      const bool spliced = i > 0 && (source[i - 1] == '\\' || (source[i - 1] == '\r' && i > 1 && source[i - 2] == '\\'));
      if (!spliced) in_directive = false;
      line_start = true;
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      const std::size_t close = source.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? source.size() : close + 2;
      const bool one_line = source.substr(i, end - i).find('\n') == std::string_view::npos;
      if (in_directive && one_line && close != std::string_view::npos && directive_goes_on(source, end)) {
        if (!out) out.emplace(source);
        for (std::size_t b = i; b < end; ++b) (*out)[b] = ' ';
      }
      if (!one_line) line_start = false;
      i = end;
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      line_start = false;
      i = skip_literal(source, i);
      continue;
    }
    if (c == '#' && line_start) in_directive = true;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') line_start = false;
    ++i;
  }
  return out;
}

}  // namespace parser
