// A text without its spaces; see without_spaces.h.
#include "base/without_spaces.h"

#include <cstring>

namespace base {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string without_spaces(std::string_view text) {
  // Most texts have none: the library's searches read far faster than a
  // byte loop.
  if (!std::memchr(text.data(), ' ', text.size()) && !std::memchr(text.data(), '\n', text.size()) &&
      !std::memchr(text.data(), '\t', text.size()) && !std::memchr(text.data(), '\r', text.size()))
    return std::string(text);
  // Every byte is written and the end moves past the ones kept: no branch
  // per byte to mispredict.
  std::string out(text.size(), '\0');
  char* end = out.data();
  for (const char c : text) {
    *end = c;
    end += !is_space(c);
  }
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

}  // namespace base
