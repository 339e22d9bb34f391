/*
 * Classifies macro-like text by its bytes alone, without a syntax tree and with nothing kept
 * between calls. Two of the tests look at a bare name, one at the text between parentheses, and
 * one walks back over lines from a position. None calls another, so they can be used in any order.
 */
#include "parse/macro_words.h"

#include <array>

#include "parse/c_text_scan.h"

namespace parser {

bool is_macro_word(std::string_view word) {
  int capitals = 0;
  for (char c : word) {
    if (c >= 'A' && c <= 'Z') {
      ++capitals;
    } else if (!(c == '_' || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  // An empty word has no capitals, so the count fails before `word[0]` is read.
  return capitals >= 2 && !(word[0] >= '0' && word[0] <= '9');
}

bool is_grammar_keyword_macro(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kKnown = {
      "__attribute__", "__attribute", "__declspec", "__asm__", "__asm",  "__typeof__",
      "__typeof",      "__alignof__", "__alignof",  "__based", "__extension__", "__volatile__"};
  for (std::string_view known : kKnown)
    if (name == known) return true;
  return false;
}

namespace {

using c_text_scan::is_identifier_byte;
using c_text_scan::is_space;
using c_text_scan::skip_spaces;

}  // namespace

bool reads_as_parameter_list(std::string_view arguments) {
  std::size_t at = skip_spaces(arguments, 0);
  std::size_t end = arguments.size();
  while (end > at && is_space(arguments[end - 1])) --end;
  // A lone `void` has no name after it, so the scan below would miss it.
  if (arguments.substr(at, end - at) == "void") return true;
  bool word_before = false;
  for (std::size_t i = 0; i < arguments.size();) {
    const char c = arguments[i];
    // The first evidence decides: `int n, "x"` has already returned true at `n`, while `"x", int
    // n` stops here.
    if (c == '"' || c == '\'') return false;  // a string: a section name, a format
    if (c == '*') return true;
    if (is_identifier_byte(c) && !(c >= '0' && c <= '9')) {
      if (word_before) return true;
      while (i < arguments.size() && is_identifier_byte(arguments[i])) ++i;
      const std::size_t next = skip_spaces(arguments, i);
      word_before = next > i;  // a word, then white space
      i = next;
      continue;
    }
    // A comma or other mark parts the words: `struct rq` returns true at `rq`, but `journal,
    // HAS_JOURNAL` never has two words side by side.
    word_before = false;
    ++i;
  }
  return false;
}

bool in_preprocessor_line(std::string_view text, std::size_t at) {
  std::size_t line = text.rfind('\n', at == 0 ? 0 : at - 1);
  line = line == std::string_view::npos ? 0 : line + 1;
  while (true) {
    // Cutting the text at the line's end keeps the skip from running over a blank line to a `#` on
    // the next.
    const std::size_t first = skip_spaces(text.substr(0, text.find('\n', line)), line);
    if (first < text.size() && text[first] == '#') return true;
    // The line before ends with a backslash: this one continues it.
    if (line < 2) return false;
    // For `#define A \` and a second line `x`, `line` is 12 and `end` 11; the backslash at 10
    // sends the walk back to 0, where the `#` is found.
    std::size_t end = line - 1;  // the line break before this line
    std::size_t last = end;
    while (last > 0 && (text[last - 1] == ' ' || text[last - 1] == '\t' || text[last - 1] == '\r')) --last;
    if (last == 0 || text[last - 1] != '\\') return false;
    const std::size_t before = text.rfind('\n', end - 1);
    line = before == std::string_view::npos ? 0 : before + 1;
  }
}

}  // namespace parser
