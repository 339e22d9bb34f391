/*
 * Merges styles and turns them into SGR escape sequences. sgr starts from a reset, adds a code per
 * attribute that is on, and has append_color add the parameters for each colour that is set.
 */
#include "terminal/style.h"

#include <fmt/format.h>

namespace terminal {
namespace {

// `base` is 30 for the foreground, 40 for the background.
void append_color(std::string& out, const Color& color, int base) {
  switch (color.kind()) {
    case Color::Kind::Reset: out += fmt::format(";{}", base + 9); break;
    case Color::Kind::Indexed:
      // Foreground index 3 gives 33; index 12 gives 30 + 60 + 12 - 8 = 94, the bright range; index
      // 200 takes the long form 38;5;200.
      if (color.index() < 8) out += fmt::format(";{}", base + color.index());
      else if (color.index() < 16) out += fmt::format(";{}", base + 60 + color.index() - 8);
      else out += fmt::format(";{};5;{}", base + 8, color.index());
      break;
    case Color::Kind::Rgb: {
      Rgb rgb = color.rgb();
      out += fmt::format(";{};2;{};{};{}", base + 8, rgb.r, rgb.g, rgb.b);
      break;
    }
  }
}

}  // namespace

Style Style::patched(const Style& over) const {
  Style out = *this;
  if (over.foreground) out.foreground = over.foreground;
  if (over.background) out.background = over.background;
  // Attributes are only ever added: an `over` with bold false leaves bold text bold.
  out.bold = bold || over.bold;
  out.italic = italic || over.italic;
  out.underline = underline || over.underline;
  out.reversed = reversed || over.reversed;
  return out;
}

std::string sgr(const Style& style) {
  std::string out = "\x1b[0";
  if (style.bold) out += ";1";
  if (style.italic) out += ";3";
  if (style.underline) out += ";4";
  if (style.reversed) out += ";7";
  if (style.foreground) append_color(out, *style.foreground, 30);
  if (style.background) append_color(out, *style.background, 40);
  return out + "m";
}

}  // namespace terminal
