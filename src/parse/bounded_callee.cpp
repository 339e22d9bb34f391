// A callee text of bounded length; see bounded_callee.h.
#include "parse/bounded_callee.h"

#include <optional>

namespace parser {
namespace {

// Whether a member access (`.`, `?.`, `->`, `::`) begins at `i`.
bool member_access_at(std::string_view text, std::size_t i) {
  const char c = text[i];
  const char next = i + 1 < text.size() ? text[i + 1] : '\0';
  const char before = i > 0 ? text[i - 1] : '\0';
  if (c == '.') return before != '?';
  if (c == '?') return next == '.';
  if (c == '-') return next == '>';
  if (c == ':') return next == ':' && before != ':';
  return false;
}

bool opening(char c) { return c == '(' || c == '[' || c == '{'; }
bool closing(char c) { return c == ')' || c == ']' || c == '}'; }

// Quotes are not followed: a bracket in a string only moves where the text
// is cut, and only texts far over the bound are cut. Each search reads at
// most half the bound, so a long chain costs as much as a short one.

// The last outer member access within the first `window` bytes.
std::optional<std::size_t> head_end(std::string_view text, std::size_t window) {
  std::optional<std::size_t> found;
  int depth = 0;
  for (std::size_t i = 0; i < text.size() && i <= window; ++i) {
    if (opening(text[i])) ++depth;
    else if (closing(text[i]) && depth > 0) --depth;
    else if (depth == 0 && i > 0 && member_access_at(text, i)) found = i;
  }
  return found;
}

// The first outer member access of the last `window` bytes, read from the
// end (a whole expression ends at the outer level).
std::optional<std::size_t> tail_start(std::string_view text, std::size_t window) {
  std::optional<std::size_t> found;
  int depth = 0;
  const std::size_t stop = text.size() > window ? text.size() - window : 0;
  for (std::size_t i = text.size(); i-- > stop;) {
    if (closing(text[i])) ++depth;
    else if (opening(text[i]) && depth > 0) --depth;
    else if (depth == 0 && member_access_at(text, i)) found = i;
  }
  return found;
}

}  // namespace

std::string bounded_callee(std::string_view callee) {
  if (callee.size() <= kMaxCalleeBytes) return std::string(callee);
  const auto head = head_end(callee, kMaxCalleeBytes / 2);
  const auto tail = tail_start(callee, kMaxCalleeBytes / 2);
  if (!head || !tail || *tail <= *head) {
    return std::string(callee.substr(0, kMaxCalleeBytes));
  }
  std::string kept(callee.substr(0, *head));
  kept += callee.substr(*tail);
  return kept;
}

}  // namespace parser
