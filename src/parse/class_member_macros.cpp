// Blanking member macros of a class body; see class_member_macros.h.
#include "parse/class_member_macros.h"

#include <vector>

#include "parse/code_bytes.h"
#include "parse/macro_words.h"

namespace parser {
namespace {

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

bool is_space(char c) { return is_blank(c) || c == '\n'; }

std::size_t identifier_end(std::string_view text, std::size_t at) {
  while (at < text.size() && is_identifier_byte(text[at])) ++at;
  return at;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// Whether `name` at `at` is a class's name in its head: `class` or
// `struct` before it (export macros between), and after it the bases, the
// body, `final` or a word of capitals standing for it.
bool is_class_head_name(std::string_view text, std::size_t at, std::size_t end) {
  std::size_t before = at;
  for (int words = 0; words < 3; ++words) {
    while (before > 0 && is_space(text[before - 1])) --before;
    std::size_t start = before;
    while (start > 0 && is_identifier_byte(text[start - 1])) --start;
    const std::string_view word = text.substr(start, before - start);
    if (word == "class" || word == "struct") {
      std::size_t next = end;
      while (next < text.size() && is_space(text[next])) ++next;
      const std::size_t word_end = identifier_end(text, next);
      if (word_end != next) {
        const std::string_view after = text.substr(next, word_end - next);
        if (after != "final" && !is_macro_word(after)) return false;
        next = word_end;
        while (next < text.size() && is_space(text[next])) ++next;
      }
      return next < text.size() && (text[next] == '{' || (text[next] == ':' && text.substr(next, 2) != "::"));
    }
    if (word.empty() || !is_macro_word(word)) return false;
    before = start;
  }
  return false;
}

// Whether the macro at `at` stands directly in the body of the class
// `name`: the nearest head of that class before it opens a body that is
// still open, one brace deep, at `at`.
bool directly_in_class_body(std::string_view text, const CodeBytes& code, std::size_t at,
                            std::string_view name) {
  for (std::size_t found = text.rfind(name, at); found != std::string_view::npos;
       found = found == 0 ? std::string_view::npos : text.rfind(name, found - 1)) {
    const std::size_t end = found + name.size();
    if (!code[found] || (found > 0 && is_identifier_byte(text[found - 1])) ||
        (end < text.size() && is_identifier_byte(text[end])) || !is_class_head_name(text, found, end))
      continue;
    std::size_t open = end;
    while (open < at && !(code[open] && (text[open] == '{' || text[open] == ';'))) ++open;
    if (open >= at || text[open] != '{') return false;
    int depth = 0;
    for (std::size_t i = open; i < at; ++i) {
      if (!code[i]) continue;
      if (text[i] == '{') ++depth;
      if (text[i] == '}' && --depth == 0) return false;
    }
    return depth == 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> blank_class_member_macros(std::string_view source) {
  std::optional<std::string> out;
  CodeBytes code;
  for (std::size_t line = 0; line < source.size();) {
    std::size_t line_end = source.find('\n', line);
    if (line_end == std::string_view::npos) line_end = source.size();
    const std::size_t macro = skip_blanks(source, line);
    const std::size_t macro_end = identifier_end(source, macro);
    const std::size_t open = skip_blanks(source, macro_end);
    const std::size_t argument = skip_blanks(source, open + 1);
    const std::size_t argument_end = identifier_end(source, argument);
    const std::size_t close = skip_blanks(source, argument_end);
    const std::size_t rest = skip_blanks(source, close + 1);
    if (macro_end != macro && is_macro_word(source.substr(macro, macro_end - macro)) && open < line_end &&
        source[open] == '(' && argument_end != argument && close < line_end && source[close] == ')' &&
        (rest >= line_end || source.substr(rest, 2) == "//")) {
      // Nor a semicolon on a later line (`MACRO (name)` / `;`).
      std::size_t next = line_end;
      while (next < source.size() && is_space(source[next])) ++next;
      if (next >= source.size() || source[next] != ';') {
        if (code.empty()) code = code_bytes(source);
        if (code[macro] && directly_in_class_body(source, code, macro, source.substr(argument, argument_end - argument))) {
          if (!out) out.emplace(source);
          for (std::size_t i = macro; i <= close; ++i) (*out)[i] = ' ';
        }
      }
    }
    line = line_end + 1;
  }
  return out;
}

}  // namespace parser
