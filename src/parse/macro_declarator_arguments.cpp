/*
 * Tests each line of the source in turn and blanks the later arguments of `static` macro
 * declarations in a copy made at the first match. The tests read the untouched source while only
 * the copy is written, so one match cannot change how a later line is judged. A line that fails a
 * test costs only itself, and the scan goes on at the next.
 */
#include "parse/macro_declarator_arguments.h"

#include "parse/c_text_scan.h"
#include "parse/code_bytes.h"
#include "parse/macro_words.h"

namespace parser {
namespace {

using c_text_scan::is_identifier_byte;
using c_text_scan::skip_spaces;

// The end of the word `word` at `at` followed by a blank; npos otherwise.
std::size_t word_at(std::string_view text, std::size_t at, std::string_view word) {
  // `at` may equal the text's size but not pass it, since substr throws there. The blank asked for
  // after the word keeps `static_assert(` from counting as `static`.
  if (text.substr(at, word.size()) != word) return std::string_view::npos;
  const std::size_t end = at + word.size();
  return end < text.size() && (text[end] == ' ' || text[end] == '\t') ? end : std::string_view::npos;
}

}  // namespace

std::optional<std::string> blank_macro_declarator_arguments(std::string_view source) {
  std::optional<std::string> out;
  CodeBytes code;  // made at the first candidate: most files have none
  for (std::size_t line = 0; line < source.size();) {
    const std::size_t line_end = std::min(source.find('\n', line), source.size());
    const std::size_t next_line = line_end + 1;
    std::size_t at = word_at(source, line, "static");
    if (at == std::string_view::npos) {
      line = next_line;
      continue;
    }
    at = skip_spaces(source, at);
    if (const std::size_t after_const = word_at(source, at, "const"); after_const != std::string_view::npos)
      at = skip_spaces(source, after_const);
    std::size_t open = at;
    while (open < source.size() && is_identifier_byte(source[open])) ++open;
    if (open == at || open >= source.size() || source[open] != '(' ||
        !is_macro_word(source.substr(at, open - at))) {
      line = next_line;
      continue;
    }
    if (code.empty()) code = code_bytes(source);
    // The call's close and its first comma at depth one, literals skipped;
    // a body or a statement inside means no call of this kind.
    int depth = 0;
    std::size_t comma = std::string_view::npos;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open; i < source.size(); ++i) {
      if (!code[i]) continue;
      const char c = source[i];
      if (c == ';' || c == '{' || c == '}') break;
      if (c == '(') ++depth;
      if (c == ',' && depth == 1 && comma == std::string_view::npos) comma = i;
      if (c == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    // With no comma the call holds at most the name, which leaves nothing to blank.
    if (close == std::string_view::npos || comma == std::string_view::npos) {
      line = next_line;
      continue;
    }
    const std::size_t after = skip_spaces(source, close + 1);
    // The ";" must follow, so a head with a body, `static MACRO(a, b) {`, stays as written.
    if (after >= source.size() || source[after] != ';' ||
        reads_as_parameter_list(source.substr(open + 1, close - open - 1))) {
      line = next_line;
      continue;
    }
    if (!out) out.emplace(source);
    // The comma goes and the ")" stays: `X(tlv, 0, 1);` keeps its length, with six spaces after
    // `tlv`.
    for (std::size_t i = comma; i < close; ++i)
      if ((*out)[i] != '\n' && (*out)[i] != '\r') (*out)[i] = ' ';
    // Goes on below the line of the ")", so the blanked lines are not tested as starts.
    line = std::min(source.find('\n', close), source.size()) + 1;
  }
  return out;
}

}  // namespace parser
