// How many terminal cells a character takes, and the grapheme steps every
// drawing and wrapping routine walks a text by, so that what is measured is
// what is drawn.
#pragma once

#include <cstddef>
#include <string_view>

namespace terminal {

// wcwidth under a private C.UTF-8 locale (the process's own locale is never
// changed): 2 for wide characters, 0 for combining marks, -1 for control
// and unprintable characters, else 1.
int char_width(char32_t c);

// One character with the combining marks that follow it. `shown` is what
// a cell holds for it: the bytes themselves; one blank for a tab, line feed
// or carriage return; U+FFFD for bytes that are not UTF-8 and unprintable
// characters; nothing for other control characters (escape included), which
// must never reach the terminal from outside text.
struct Grapheme {
  std::size_t length = 0;  // bytes of the text taken
  int width = 0;           // cells: 0, 1 or 2
  std::string_view shown;
  bool is_space() const { return shown == " "; }
};
Grapheme next_grapheme_slow(std::string_view text, std::size_t at);
// Printable ASCII not followed by a combining mark is most text: answered
// here without a call.
inline Grapheme next_grapheme(std::string_view text, std::size_t at) {
  unsigned char c = static_cast<unsigned char>(text[at]);
  if (c >= 0x20 && c < 0x7f && (at + 1 >= text.size() || static_cast<unsigned char>(text[at + 1]) < 0x80))
    return Grapheme{1, 1, text.substr(at, 1)};
  return next_grapheme_slow(text, at);
}

// The cells the text takes when drawn.
int text_width(std::string_view text);

}  // namespace terminal
