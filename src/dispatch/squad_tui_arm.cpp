/*
 * Opens the squad dashboard on the current folder, or fails beforehand if that folder cannot be
 * read.
 */
#include "dispatch/squad_tui_arm.h"

#include <filesystem>

#include "squad_ui/run_tui.h"

namespace dispatch {

base::Status run_squad_tui() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return base::fail("cannot read the current folder: {}", ec.message());
  return squad_tui::run_tui(cwd);
}

}  // namespace dispatch
