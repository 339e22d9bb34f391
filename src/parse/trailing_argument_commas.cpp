#include "parse/trailing_argument_commas.h"

#include "parse/c_text_scan.h"
#include "parse/code_bytes.h"
#include "parse/macro_words.h"

namespace parser {

std::optional<std::string> blank_trailing_argument_commas(std::string_view source) {
  using c_text_scan::is_space;
  std::optional<std::string> out;
  CodeBytes code;  // made at the first candidate: most files have none
  for (std::size_t at = source.find(','); at != std::string_view::npos; at = source.find(',', at + 1)) {
    std::size_t next = at + 1;
    // A cheap look past spaces first; comments between are rare.
    while (next < source.size() && is_space(source[next])) ++next;
    if (next >= source.size() || (source[next] != ')' && source[next] != '/')) continue;
    if (code.empty()) code = code_bytes(source);
    if (!code[at]) continue;
    next = at + 1;
    while (next < source.size() && (is_space(source[next]) || !code[next])) ++next;
    if (next >= source.size() || source[next] != ')') continue;
    if (in_preprocessor_line(source, at)) continue;
    if (!out) out.emplace(source);
    (*out)[at] = ' ';
  }
  return out;
}

}  // namespace parser
