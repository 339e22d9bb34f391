// The dashboard's colour set: twelve built-in themes with their aliases,
// the user's per-colour overrides from `~/.cvn/theme.toml`, the rule that
// picks the theme in force, and the one process-wide current theme every
// drawing routine reads (behind a readers-writer lock: the dashboard thread
// writes it, drawing reads it).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "squad_ui/theme_file.h"
#include "terminal/style.h"

namespace squad_tui {

using squad_ui::load_theme_file;
using squad_ui::theme_file_path;
using squad_ui::ThemeFile;

// The theme picker's list, in its order.
inline constexpr std::array<std::string_view, 12> THEME_NAMES = {
    "dark", "light", "dracula", "nord", "gruvbox", "solarized-dark", "tokyo-night", "catppuccin", "one-dark",
    "monokai", "rose-pine", "mono"};

struct Theme {
  // A slot of the colourless theme is Color::reset(): the terminal's own colour.
  terminal::Color red, ink, muted, faint, green, blue, amber, accent, code_bg, code_fg;
  std::array<terminal::Color, 8> avatars;
  bool operator==(const Theme&) const = default;

  // The built-in colours of a name: trimmed, lower-cased, aliases followed;
  // any other name (the empty one included) gives "dark".
  static Theme builtin(std::string_view name);
  // The built-in colours with the theme file's overrides on top.
  static Theme by_name(std::string_view name);
  // The name in force, lower-cased: CVN_THEME, else the theme file's `base`,
  // else the `theme = …` line of ~/.cvn/config, else "dark".
  static std::string current_name();

  // Copies every override whose colour text parses; returns how many of the
  // eleven keys applied (avatars count once; their parsed colours repeat
  // cyclically over the eight slots). `base` is not a colour.
  int apply_overrides(const ThemeFile& file);

  // The process-wide theme (made on first use from current_name()).
  static Theme current();
  static void set_current(std::string_view name);
  static void reload_current();
};

// The built-in name a name looks up as (aliases followed); "dark" for
// names that are none.
std::string_view canonical_theme_name(std::string_view name);

// "#rrggbb" with any number of leading "#", either case, white space
// around allowed; anything else is no colour.
std::optional<terminal::Rgb> parse_color(std::string_view text);

// False under NO_COLOR (set to anything, even empty) or a colourless theme.
bool colors_enabled();

// A style with the colour as foreground; for drawing code.
inline terminal::Style fg(const terminal::Color& color) { return terminal::Style{.foreground = color}; }

}  // namespace squad_tui
