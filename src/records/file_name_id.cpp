#include "records/file_name_id.h"

#include <fmt/format.h>

#include "base/text.h"

namespace records {

namespace {

bool allowed_ascii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// Non-ASCII letters are fine in file names ("Über-Plan"); controls, blanks
// and the invisible formatting and direction marks are not, since they make
// a name look like another one.
bool allowed_non_ascii(char32_t c) {
  if (c < 0xA0) return false;  // C1 controls
  if (c == 0xA0 || c == 0xAD || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
      (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF ||
      (c >= 0xFFF0 && c <= 0xFFFF))
    return false;
  return true;
}

bool all_allowed(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      if (!allowed_ascii(text[i])) return false;
      ++i;
      continue;
    }
    size_t length = base::utf8_sequence_length(text, i);
    if (length == 0 || !allowed_non_ascii(base::decode_utf8(text, i, length))) return false;
    i += length;
  }
  return true;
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
  if (!all_allowed(text))
    return base::fail("{} \"{}\" is not allowed: only letters, digits, '-', '_' and '.' may appear", what,
                      shown(text));
  if (text.front() == '.') return base::fail("{} \"{}\" is not allowed: it must not start with '.'", what, text);
  return {};
}

}  // namespace records
