// See markdown_text.h.
#include "reports/common/markdown_text.h"

#include <algorithm>

namespace reports {

namespace {

char flattened(char c) { return c == '\n' || c == '\r' ? ' ' : c; }

}  // namespace

std::string code_span(std::string_view text) {
  std::size_t longest = 0;
  for (std::size_t run = 0; char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(longest + 1, '`');
  std::string inner;
  for (char c : text) inner += flattened(c);
  // A span that begins or ends with a backtick (or a space) needs a space
  // of padding, which Markdown takes off again.
  if (!inner.empty() && (inner.front() == '`' || inner.back() == '`')) inner = " " + inner + " ";
  return fence + inner + fence;
}

std::string markdown_escaped(std::string_view text) {
  static constexpr std::string_view kMarkup = "\\`*_[]<>|~&";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (kMarkup.find(c) != std::string_view::npos) out += '\\';
    out += flattened(c);
  }
  return out;
}

}  // namespace reports
