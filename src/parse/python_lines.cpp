// Python line facts; see python_lines.h.
#include "parse/python_lines.h"

#include <string>

namespace parser {
namespace {

// The quote character of a triple-quoted string still open after `line`,
// given the one open before it (0: none).
char string_open_after(std::string_view line, char open) {
  // `open` is either the quote being waited for or 0, and one line may close a string and open
  // another.
  for (std::size_t i = 0; i < line.size();) {
    if (open != 0) {
      const std::size_t end = line.find(std::string(3, open), i);
      if (end == std::string_view::npos) return open;
      open = 0;
      i = end + 3;
      continue;
    }
    const char c = line[i];
    // A comment ends the line, so quotes after it open nothing.
    if (c == '#') return 0;
    if (c == '"' || c == '\'') {
      if (line.substr(i, 3) == std::string(3, c)) {
        open = c;
        i += 3;
        continue;
      }
      // A backslash skips the next character, so an escaped quote does not end the string.
      for (++i; i < line.size() && line[i] != c; ++i)
        if (line[i] == '\\') ++i;
      ++i;
      continue;
    }
    ++i;
  }
  return open;
}

}  // namespace

std::vector<bool> python_lines_in_strings(const std::vector<std::string_view>& lines) {
  std::vector<bool> inside(lines.size(), false);
  char open = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The flag is set before the line is read: the line that opens a string gets false, the one
    // that closes it true.
    inside[i] = open != 0;
    open = string_open_after(lines[i], open);
  }
  return inside;
}

// A tab counts as one, the same as a space.
std::size_t python_indentation(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at;
}

bool python_line_holds_no_code(std::string_view line) {
  const std::size_t at = python_indentation(line);
  return at == line.size() || line[at] == '#';
}

}  // namespace parser
