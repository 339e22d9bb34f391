// The two dashboard commands that change the theme: the palette's `theme`
// (create or re-read ~/.cvn/theme.toml, report, open the picker) and Enter
// in the theme picker (write the picked base into the file, apply it).
// They work on the theme machinery and give back what the dashboard state
// takes; neither ever fails.
#pragma once

#include <cstddef>
#include <string>

namespace squad_tui {

struct ThemeCommandResult {
  std::string toast;
  std::string theme_at_open;  // Theme::current_name when the picker opened
  std::size_t theme_sel = 0;  // its row in THEME_NAMES (0 when absent, aliases included)
};

// The palette command. The picker previews THEME_NAMES[theme_sel] (the
// current theme is set to it); the caller switches to the picker mode.
ThemeCommandResult run_theme_command();

// Enter in the picker: writes `base = "<name>"` into the theme file (temp
// sibling and rename; a folder it creates is 0700; a file linking out of
// the home folder is refused), reloads the current theme and returns the
// toast. The caller sets needs_clear and goes back to the normal mode.
std::string apply_picked_theme(std::size_t theme_sel);

// The file's text with every `base = …` line replaced by the name's base
// line, or that line put first when there is none; ends with "\n".
std::string with_base_line(std::string_view text, std::string_view name);

}  // namespace squad_tui
