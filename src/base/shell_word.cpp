// See shell_word.h.
#include "base/shell_word.h"

#include <cctype>

namespace base {

std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes, so the run is closed, \' added and a
    // new run opened: it's becomes 'it'\''s'.
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string shell_word(std::string_view text) {
  // Empty text must come out as '', or the argument would vanish from the line.
  bool plain = !text.empty();
  for (unsigned char c : text)
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '/' && c != ':' && c != '@' && c != '+' &&
        c != ',' && c != '=')
      plain = false;
  return plain ? std::string(text) : shell_quoted(text);
}

}  // namespace base
