// The user's squad-screen colours: `~/.cvn/theme.toml`, a TOML table whose
// twelve keys are all optional (absent means "not set"). How overrides land
// on the base theme is the screen's; this is only the file's form.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"

namespace squad_ui {

struct ThemeFile {
  std::optional<std::string> base;  // name of the built-in theme to start from
  // Colour overrides, "#rrggbb".
  std::optional<std::string> ink, accent, red, muted, faint, green, blue, amber, code_bg, code_fg;
  std::optional<std::vector<std::string>> avatars;
  friend bool operator==(const ThemeFile&, const ThemeFile&) = default;
};

// Reads the TOML text; errors carry the line and column in that text.
base::Result<ThemeFile> read_theme_file(std::string_view toml_text);

// `~/.cvn/theme.toml`, or nothing when the home folder is unknown.
std::optional<std::filesystem::path> theme_file_path();

// The parsed file; nothing when there is no path, the file cannot be read
// or it does not read as a `ThemeFile`.
std::optional<ThemeFile> load_theme_file();

// The commented template written when the user has no theme file yet:
// base "dark", every override commented out showing the dark value.
std::string theme_file_template();

}  // namespace squad_ui

template <>
struct records::RecordSchema<squad_ui::ThemeFile> {
  static constexpr std::string_view name = "ThemeFile";
  static auto fields() {
    using R = squad_ui::ThemeFile;
    return std::make_tuple(field("base", &R::base).optional(), field("ink", &R::ink).optional(),
                           field("accent", &R::accent).optional(), field("red", &R::red).optional(),
                           field("muted", &R::muted).optional(), field("faint", &R::faint).optional(),
                           field("green", &R::green).optional(), field("blue", &R::blue).optional(),
                           field("amber", &R::amber).optional(), field("code_bg", &R::code_bg).optional(),
                           field("code_fg", &R::code_fg).optional(), field("avatars", &R::avatars).optional());
  }
};
