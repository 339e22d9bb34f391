// Logical lines of C sources; see logical_lines.h.
#include "parse/logical_lines.h"

namespace parser {

std::size_t logical_line_end(std::string_view text, std::size_t start) {
  std::size_t end = start;
  while (true) {
    end = text.find('\n', end);
    if (end == std::string_view::npos) return text.size();
    std::size_t back = end;
    // The `back > start` tests keep both looks inside the line, so for an empty line at `start` a
    // backslash written before it joins nothing.
    if (back > start && text[back - 1] == '\r') --back;
    if (back > start && text[back - 1] == '\\') {
      ++end;
      continue;
    }
    return end;
  }
}

}  // namespace parser
