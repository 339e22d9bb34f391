// The theme commands as the dashboard runs them: the theme machinery does
// the work (theme_commands.h), the state takes the toast and the picker.
#include "squad_ui/squad_app.h"
#include "squad_ui/theme_commands.h"

namespace squad_tui {

void SquadApp::theme_command() {
  auto result = run_theme_command();
  toast = std::move(result.toast);
  theme_at_open = std::move(result.theme_at_open);
  theme_sel = result.theme_sel;
  mode = InputMode::ThemePicker;
}

void SquadApp::apply_picked_theme() {
  toast = squad_tui::apply_picked_theme(theme_sel);
  needs_clear = true;
  mode = InputMode::Normal;
}

}  // namespace squad_tui
