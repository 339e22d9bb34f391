/*
 * Filters a trimmed, lower-cased copy byte by byte, so every byte of a non-ASCII character is
 * dropped.
 */
#include "memory/node_slug.h"

#include "base/text.h"

namespace session_memory {

std::string node_slug(std::string_view text) {
  const std::string lower = base::ascii_lower(base::trim_white_space(text));
  std::string slug;
  for (char c : lower) {
    if (slug.size() >= 48) break;
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // "Foo__Bar!" gives "foo-bar": the second "_" finds a "-" already last.
    if (alnum) slug += c;
    else if ((c == ' ' || c == '-' || c == '_') && !slug.empty() && slug.back() != '-') slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

}  // namespace session_memory
