// Blanking attribute macros after a declarator; see trailing_attribute_macros.h.
#include "parse/trailing_attribute_macros.h"

#include <array>
#include <vector>

#include "parse/c_text_scan.h"
#include "parse/macro_words.h"

namespace parser {
namespace {

using c_text_scan::is_identifier_byte;
using c_text_scan::is_space;
using c_text_scan::skip_spaces;

// An attribute's arguments are short; a parameter list may run over lines.
constexpr std::size_t kMaxArguments = 256;
constexpr std::size_t kMaxParameters = 4096;

// Where the parenthesis opening at `open` closes, nested ones counted;
// npos past `limit` bytes or at a ";", "{" or "}".
std::size_t closing(std::string_view text, std::size_t open, std::size_t limit) {
  int depth = 0;
  for (std::size_t at = open; at < text.size() && at - open <= limit; ++at) {
    const char c = text[at];
    if (c == ';' || c == '{' || c == '}') return std::string_view::npos;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return at;
  }
  return std::string_view::npos;
}

// Where the bracket closing at `close` (")" or "]") opens; npos past
// kMaxParameters bytes or at a ";", "{" or "}".
std::size_t opening(std::string_view text, std::size_t close) {
  const char closer = text[close];
  const char opener = closer == ')' ? '(' : '[';
  int depth = 0;
  for (std::size_t at = close + 1; at-- > 0 && close - at <= kMaxParameters;) {
    const char c = text[at];
    if (c == ';' || c == '{' || c == '}') return std::string_view::npos;
    if (c == closer) ++depth;
    if (c == opener && --depth == 0) return at;
  }
  return std::string_view::npos;
}

// The word that ends right before `end`, white space skipped.
std::string_view word_before(std::string_view text, std::size_t end) {
  while (end > 0 && is_space(text[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && is_identifier_byte(text[start - 1])) --start;
  return text.substr(start, end - start);
}

// Words before a "(" that make it no parameter list.
bool is_operator_word(std::string_view word) {
  static constexpr std::array<std::string_view, 25> kWords = {
      "if",       "while",     "for",          "switch",   "return",   "sizeof",  "typeof",
      "__typeof__", "__typeof", "alignof",     "_Alignof", "_Generic", "defined", "case",
      "else",     "do",        "__builtin_offsetof", "constexpr", "consteval", "catch", "decltype",
      "noexcept", "static_assert", "_Static_assert", "alignas"};
  for (std::string_view known : kWords)
    if (word == known) return true;
  return false;
}

// Whether the ")" or "]" at `close` ends a declarator: a parameter list
// after a function's name, or an array's size after a variable's.
bool ends_declarator(std::string_view text, std::size_t close) {
  const std::size_t open = opening(text, close);
  if (open == std::string_view::npos) return false;
  const std::string_view name = word_before(text, open);
  if (name.empty() || (name[0] >= '0' && name[0] <= '9') || is_operator_word(name)) return false;
  if (text[close] == ']') return true;
  const std::string_view inside = text.substr(open + 1, close - open - 1);
  return skip_spaces(inside, 0) == inside.size() || reads_as_parameter_list(inside);
}

struct Item {
  std::size_t start = 0, end = 0;  // [start, end) with its arguments
  bool blank = false;              // a macro, not a name the grammar reads
};

// The run of attribute items from `at` on, and where the text after it
// starts; empty when it holds no macro or is followed by anything but the
// declarator's end.
std::vector<Item> attribute_run(std::string_view text, std::size_t at, std::size_t& after) {
  std::vector<Item> items;
  bool any_macro = false;
  for (;;) {
    at = skip_spaces(text, at);
    if (text.substr(at, 2) != "__" || (at > 0 && is_identifier_byte(text[at - 1]))) break;
    std::size_t end = at;
    while (end < text.size() && is_identifier_byte(text[end])) ++end;
    const bool known = is_grammar_keyword_macro(text.substr(at, end - at));
    const std::size_t open = skip_spaces(text, end);
    if (open < text.size() && text[open] == '(') {
      const std::size_t close = closing(text, open, kMaxArguments);
      if (close == std::string_view::npos) return {};
      end = close + 1;
    } else if (known) {
      return {};  // `__attribute__` without its arguments: not one
    }
    items.push_back({at, end, !known});
    any_macro = any_macro || !known;
    at = end;
  }
  after = at;
  const bool ends = at < text.size() && (text[at] == ';' || text[at] == '{' || text[at] == ',' || text[at] == '=');
  if (!any_macro || !ends) return {};
  return items;
}

}  // namespace

std::optional<std::string> blank_trailing_attribute_macros(std::string_view source) {
  std::optional<std::string> out;
  for (std::size_t at = source.find("__"); at != std::string_view::npos; at = source.find("__", at + 1)) {
    if (at > 0 && is_identifier_byte(source[at - 1])) {
      while (at < source.size() && is_identifier_byte(source[at])) ++at;
      continue;
    }
    std::size_t close = at;
    while (close > 0 && is_space(source[close - 1])) --close;
    if (close == 0 || (source[close - 1] != ')' && source[close - 1] != ']')) continue;
    --close;
    std::size_t after = at;
    const std::vector<Item> run = attribute_run(source, at, after);
    if (run.empty() || in_preprocessor_line(source, at) || !ends_declarator(source, close)) continue;
    if (!out) out.emplace(source);
    // Line breaks stay, so rows do not move.
    for (const Item& item : run)
      if (item.blank)
        for (std::size_t i = item.start; i < item.end; ++i)
          if ((*out)[i] != '\n' && (*out)[i] != '\r') (*out)[i] = ' ';
    at = after;
  }
  return out;
}

}  // namespace parser
