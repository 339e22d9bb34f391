// Reading the theme file and writing its template; see theme_file.h.
#include "squad_ui/theme_file.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "records/toml_adapter.h"

namespace squad_ui {

// Keeps the parse error for callers that show it, while load_theme_file below turns it into
// nothing.
base::Result<ThemeFile> read_theme_file(std::string_view toml_text) {
  return records::from_toml<ThemeFile>(toml_text);
}

std::optional<std::filesystem::path> theme_file_path() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unknown: joined as it is, it would give the relative path
  // .cvn/theme.toml, which depends on the working folder.
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home) / ".cvn" / "theme.toml";
}

// Folds three failures (no path, unreadable file, bad TOML) into one empty result, so a caller
// cannot tell them apart.
std::optional<ThemeFile> load_theme_file() {
  auto path = theme_file_path();
  if (!path) return std::nullopt;
  auto text = base::read_file(*path);
  if (!text) return std::nullopt;
  auto file = read_theme_file(*text);
  if (!file) return std::nullopt;
  return std::move(*file);
}

// Only the `base` line is live, so the fresh template sets nothing but the base; uncommenting a
// line adds that override.
std::string theme_file_template() {
  // The "dark" preset's values, which the commented lines show.
  constexpr std::pair<std::string_view, std::string_view> kDark[] = {
      {"ink", "#e6e2da"},   {"accent", "#e9a15f"}, {"red", "#cc1111"},     {"muted", "#969696"},
      {"faint", "#69737d"}, {"green", "#2e9e5b"},  {"blue", "#6ea8d8"},    {"amber", "#e0b341"},
      {"code_bg", "#1e2026"}, {"code_fg", "#cdd6e0"}};
  std::string text =
      "# ~/.cvn/theme.toml - squad TUI colors.\n"
      "#\n"
      "# `base` picks a built-in theme by name, like ZSH_THEME. Presets:\n"
      "#   dark  light  dracula  nord  gruvbox  solarized-dark  tokyo-night\n"
      "#   catppuccin  one-dark  monokai  rose-pine  mono\n"
      "# In the TUI, `/theme` opens a live preview picker.\n"
      "base = \"dark\"\n"
      "\n"
      "# Optional per-color overrides - uncomment any to customize ON TOP of the\n"
      "# base preset. Values are #rrggbb.\n";
  // Names are padded to 7, the length of code_bg and code_fg, so the equals signs line up: "ink"
  // gets four spaces of padding. The avatars line is written apart because its value is an array.
  for (const auto& [key, value] : kDark) text += fmt::format("# {:<7} = \"{}\"\n", key, value);
  text +=
      "# avatars = [\"#6ea8d8\", \"#e0b341\", \"#2e9e5b\", \"#c678dd\", \"#e9a15f\", \"#56b6c2\", \"#e06c75\", "
      "\"#98c379\"]\n";
  return text;
}

}  // namespace squad_ui
