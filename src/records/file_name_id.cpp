#include "records/file_name_id.h"

#include <fmt/format.h>

namespace records {

namespace {

bool allowed(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// The value as it may be shown in a message: printable ASCII as it is,
// every other byte as \xNN, so that no control character reaches a terminal.
std::string shown(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') out += static_cast<char>(c);
    else out += fmt::format("\\x{:02x}", c);
  }
  return out;
}

}  // namespace

base::Status validate_file_name_id(std::string_view text, std::string_view what) {
  if (text.empty()) return base::fail("{} must not be empty", what);
  if (text.size() > kMaxFileNameIdBytes)
    return base::fail("{} is too long: {} bytes, at most {} allowed", what, text.size(), kMaxFileNameIdBytes);
  for (char c : text) {
    if (!allowed(c))
      return base::fail("{} \"{}\" is not allowed: only ASCII letters, digits, '-', '_' and '.' may appear", what,
                        shown(text));
  }
  if (text.front() == '.') return base::fail("{} \"{}\" is not allowed: it must not start with '.'", what, text);
  return {};
}

}  // namespace records
