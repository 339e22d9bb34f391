// See white_space.h.
#include "backend/white_space.h"

#include <vector>

#include "base/text.h"

namespace backend {

namespace {

// Trims by splitting the text into characters with byte ranges and a white-space flag, then moving
// inwards from both ends. The result is a view into the caller's bytes and must not outlive them.
struct Char {
  size_t begin, end;
  bool space;
};

std::vector<Char> chars_of(std::string_view text) {
  std::vector<Char> chars;
  for (size_t at = 0; at < text.size();) {
    size_t length = base::utf8_sequence_length(text, at);
    if (length == 0) {
      // A zero length takes one byte as a non-space, so the scan still advances and trimming stops
      // here.
      chars.push_back({at, at + 1, false});
      ++at;
      continue;
    }
    chars.push_back({at, at + length, is_unicode_white_space(base::decode_utf8(text, at, length))});
    at += length;
  }
  return chars;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  auto chars = chars_of(text);
  size_t first = 0, last = chars.size();
  while (first < last && chars[first].space) ++first;
  while (last > first && chars[last - 1].space) --last;
  // Without this return, empty text would index chars[-1] below.
  if (first == last) return {};
  // Bytes C2 A0 78 20 give first = 1 and last = 2, hence substr(2, 1), the "x".
  return text.substr(chars[first].begin, chars[last - 1].end - chars[first].begin);
}

}  // namespace backend
