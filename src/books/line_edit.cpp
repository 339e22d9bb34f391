// See line_edit.h.
#include "books/line_edit.h"

namespace ops {

// Cuts after each "\n", so join_source_lines gives back the input byte for byte: "a\r\nb" becomes
// {"a", "\r\n"} and {"b", ""}. Empty content gives no lines, and a final "\n" adds no empty line
// after it.
std::vector<SourceLine> split_source_lines(std::string_view content) {
  std::vector<SourceLine> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back({std::string(content.substr(start)), ""});
      break;
    }
    std::string_view line = content.substr(start, end - start);
    // A "\r" with no "\n" right after it stays in the text.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
      lines.push_back({std::string(line), "\r\n"});
    } else {
      lines.push_back({std::string(line), "\n"});
    }
    start = end + 1;
  }
  return lines;
}

std::string dominant_terminator(const std::vector<SourceLine>& lines) {
  for (const auto& line : lines)
    if (!line.terminator.empty()) return line.terminator;
  return "\n";
}

std::string join_source_lines(const std::vector<SourceLine>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line.text;
    out += line.terminator;
  }
  return out;
}

}  // namespace ops
