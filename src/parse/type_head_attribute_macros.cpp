// Blanking attribute macros in a type's head; see type_head_attribute_macros.h.
#include "parse/type_head_attribute_macros.h"

#include <vector>

#include "parse/c_text_scan.h"
#include "parse/macro_words.h"

namespace parser {
namespace {

using c_text_scan::is_identifier_byte;
using c_text_scan::is_space;
using c_text_scan::skip_spaces;

// Gives back `at` itself when no identifier byte stands there, which is how the caller learns that
// no name follows.
std::size_t identifier_end(std::string_view text, std::size_t at) {
  while (at < text.size() && is_identifier_byte(text[at])) ++at;
  return at;
}

// An attribute's arguments are short.
constexpr std::size_t kMaxArguments = 256;

// The byte after the parenthesis opening at `open` closes; npos when it
// does not within kMaxArguments or a ";", "{" or "}" comes first.
std::size_t past_arguments(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t at = open; at < text.size() && at - open <= kMaxArguments; ++at) {
    const char c = text[at];
    if (c == ';' || c == '{' || c == '}') return std::string_view::npos;
    if (c == '(') ++depth;
    // The depth drops only on a ")", so in `(f(8))` the first takes it from 2 to 1 and the second
    // to 0, giving 6.
    if (c == ')' && --depth == 0) return at + 1;
  }
  return std::string_view::npos;
}

struct Span {
  std::size_t start = 0, end = 0;
};

}  // namespace

std::optional<std::string> blank_type_head_attribute_macros(std::string_view source) {
  std::optional<std::string> out;
  for (std::size_t at = source.find("__"); at != std::string_view::npos; at = source.find("__", at + 2)) {
    if (at > 0 && is_identifier_byte(source[at - 1])) {
      // The "__" is inside a longer identifier. In `foo__bar` the hit is at 3 and the name ends at
      // 8, so `at` becomes 7 and the search resumes at 9; byte 8 is no identifier byte and can't
      // start a match.
      at = identifier_end(source, at) - 1;
      continue;
    }
    // The keyword right before.
    std::size_t keyword_end = at;
    while (keyword_end > 0 && is_space(source[keyword_end - 1])) --keyword_end;
    if (keyword_end == at) continue;
    std::size_t keyword = keyword_end;
    while (keyword > 0 && is_identifier_byte(source[keyword - 1])) --keyword;
    const std::string_view word = source.substr(keyword, keyword_end - keyword);
    if (word != "struct" && word != "union" && word != "enum") continue;
    // The run of macros, then a name and "{".
    std::vector<Span> macros;
    std::size_t next = at;
    for (;;) {
      if (source.substr(next, 2) != "__") break;
      const std::size_t end = identifier_end(source, next);
      const bool known = is_grammar_keyword_macro(source.substr(next, end - next));
      std::size_t item_end = end;
      const std::size_t open = skip_spaces(source, end);
      if (open < source.size() && source[open] == '(') item_end = past_arguments(source, open);
      // `next` still points at the macro here, so the name check below meets its "(" instead of
      // "{" and leaves the text alone.
      if (item_end == std::string_view::npos) break;
      // A macro the grammar knows is stepped over but not blanked.
      if (!known) macros.push_back({next, item_end});
      next = skip_spaces(source, item_end);
    }
    const std::size_t name_end = identifier_end(source, next);
    // With no name after the run, as in `struct __foo {`, the "__" word may be the type's own name
    // and stays.
    if (macros.empty() || name_end == next || (source[next] >= '0' && source[next] <= '9')) continue;
    const std::size_t body = skip_spaces(source, name_end);
    // Without a body, `struct __foo bar;` declares a variable of type `__foo`, which must survive.
    if (body >= source.size() || source[body] != '{' || in_preprocessor_line(source, at)) continue;
    if (!out) out.emplace(source);
    // Line breaks within a macro's arguments are kept, so later rows don't move.
    for (const Span& span : macros)
      for (std::size_t i = span.start; i < span.end; ++i)
        if ((*out)[i] != '\n' && (*out)[i] != '\r') (*out)[i] = ' ';
    at = name_end;
  }
  return out;
}

}  // namespace parser
