// Which bytes of C or C++ text are code; see code_bytes.h.
#include "parse/code_bytes.h"

#include <algorithm>

namespace parser {
namespace {

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

CodeBytes code_bytes(std::string_view text) {
  CodeBytes code(text.size(), 1);
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    std::size_t end = at;
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') {
      end = text.find('\n', at);
    } else if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      end = text.find("*/", at + 2);
      if (end != std::string_view::npos) end += 2;
    } else if (c == '"' && at > 0 && text[at - 1] == 'R') {
      const std::size_t open = text.find('(', at);
      if (open == std::string_view::npos) break;
      const std::string closing = ")" + std::string(text.substr(at + 1, open - at - 1)) + "\"";
      end = text.find(closing, open);
      if (end != std::string_view::npos) end += closing.size();
    } else if ((c == '"' || c == '\'') && !(c == '\'' && at > 0 && is_identifier_byte(text[at - 1]))) {
      // (A quote after a digit or a letter is a digit separator: 1'000.)
      end = at + 1;
      while (end < text.size() && text[end] != c && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
      if (end < text.size()) ++end;
    } else {
      ++at;
      continue;
    }
    if (end == std::string_view::npos || end > text.size()) end = text.size();
    std::fill(code.begin() + static_cast<std::ptrdiff_t>(at), code.begin() + static_cast<std::ptrdiff_t>(end), 0);
    at = end;
  }
  return code;
}

}  // namespace parser
