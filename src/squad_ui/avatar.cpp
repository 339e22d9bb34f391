/*
 * Hashes the bytes of a name in two different ways, once for a colour slot and once for a glyph,
 * so two names that share a colour can still differ in glyph.
 */
#include "squad_ui/avatar.h"

#include <array>
#include <cstdint>

#include "squad_ui/theme.h"

namespace squad_tui {

terminal::Color avatar_color(std::string_view name) {
  std::uint32_t h = 0;
  for (unsigned char b : name) h = h * 31 + b;  // wraps; only h mod 8 is used
  return Theme::current().avatars[h % 8];
}

std::string_view avatar_glyph(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kGlyphs = {"◉", "◐", "◑", "◒", "◓", "◆", "◈", "★",
                                                               "✦", "❖", "⬢", "✪", "◎", "⬡", "◕", "◔"};
  std::uint32_t f = 2166136261u;
  // Bytes are read as unsigned, so non-ASCII names hash alike on every platform.
  for (unsigned char b : name) {
    f ^= b;
    f *= 16777619u;
  }
  return kGlyphs[f % 16];
}

}  // namespace squad_tui
