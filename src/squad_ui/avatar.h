// A stable on-screen identity for every agent and chat sender: a glyph and
// a colour derived from the name alone, the same in every frame and run.
#pragma once

#include <string_view>

#include "terminal/style.h"

namespace squad_tui {

// One of the current theme's eight avatar colours (read under its lock):
// a theme switch changes the colour, never the glyph.
terminal::Color avatar_color(std::string_view name);
// One of sixteen glyphs, by the 32-bit FNV-1a hash of the name.
std::string_view avatar_glyph(std::string_view name);

}  // namespace squad_tui
