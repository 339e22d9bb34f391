#include "terminal/cell_width.h"

#include <array>
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <locale.h>

#include "base/text.h"

namespace terminal {
namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

// A locale of our own for wcwidth, made once: the program's global locale
// stays "C" so that number formatting elsewhere is untouched.
locale_t width_locale() {
  static locale_t locale = [] {
    locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!made) made = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    return made;
  }();
  return locale;
}

int wcwidth_in_own_locale(char32_t c) {
  locale_t locale = width_locale();
  if (!locale) return 1;
  locale_t previous = ::uselocale(locale);
  int width = ::wcwidth(static_cast<wchar_t>(c));
  ::uselocale(previous);
  return width;
}

// wcwidth of the Basic Multilingual Plane, asked once for every character
// on first use (a few milliseconds), so drawing never switches locales.
const std::array<std::int8_t, 0x10000>& bmp_widths() {
  static const auto* table = [] {
    auto* t = new std::array<std::int8_t, 0x10000>();
    t->fill(1);
    locale_t locale = width_locale();
    if (!locale) return t;
    locale_t previous = ::uselocale(locale);
    for (char32_t c = 0; c < 0x10000; ++c) (*t)[c] = static_cast<std::int8_t>(::wcwidth(static_cast<wchar_t>(c)));
    ::uselocale(previous);
    return t;
  }();
  return *table;
}

}  // namespace

int char_width(char32_t c) {
  if (c >= 0x20 && c < 0x7f) return 1;
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return -1;
  if (c < 0x10000) return bmp_widths()[c];
  return wcwidth_in_own_locale(c);
}

Grapheme next_grapheme_slow(std::string_view text, std::size_t at) {
  Grapheme g;
  unsigned char first = static_cast<unsigned char>(text[at]);
  if (first < 0x80) {
    g.length = 1;
    if (first >= 0x20 && first < 0x7f) {
      g.width = 1;
      g.shown = text.substr(at, 1);
    } else if (first == '\t' || first == '\n' || first == '\r') {
      g.width = 1;
      g.shown = " ";
    }
    // Other control characters: nothing shown, no width.
  } else {
    std::size_t length = base::utf8_sequence_length(text, at);
    if (length == 0) {
      g.length = 1;
      g.width = 1;
      g.shown = kReplacement;
      return g;
    }
    g.length = length;
    int width = char_width(base::decode_utf8(text, at, length));
    if (width < 0) {
      char32_t c = base::decode_utf8(text, at, length);
      if (c < 0xa0) return g;  // a C1 control: dropped like the C0 ones
      g.width = 1;
      g.shown = kReplacement;
      return g;
    }
    g.width = width;
    g.shown = text.substr(at, length);
  }
  // Combining marks belong to the character before them.
  if (g.width > 0 && g.shown.data() == text.data() + at) {
    std::size_t end = at + g.length;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) {
      std::size_t length = base::utf8_sequence_length(text, end);
      if (length == 0 || char_width(base::decode_utf8(text, end, length)) != 0) break;
      end += length;
    }
    g.length = end - at;
    g.shown = text.substr(at, g.length);
  }
  return g;
}

int text_width(std::string_view text) {
  int width = 0;
  for (std::size_t at = 0; at < text.size();) {
    Grapheme g = next_grapheme(text, at);
    width += g.width;
    at += g.length;
  }
  return width;
}

}  // namespace terminal
