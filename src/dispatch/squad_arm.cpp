/*
 * Routes `cvn squad`: the dashboard goes to `run_squad_tui`, everything else to the squad
 * subsystem with the current folder, and a non-zero result there becomes the exit status.
 */
#include "dispatch/squad_arm.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/process_exit.h"
#include "dispatch/squad_tui_arm.h"
#include "squad/squad_command.h"

namespace dispatch {

base::Status run_squad(const cli::cmd::Squad& command) {
  // The optional is tested first because `cvn squad` may carry no subcommand to look into.
  if (command.command && std::holds_alternative<cli::squad::Tui>(*command.command)) return run_squad_tui();
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return base::fail("cannot read the current folder: {}", ec.message());
  auto status = squad::run_squad_command(command, cwd);
  if (!status) return base::fail(status.error());
  if (*status != 0) {
    // The subcommand has printed its own refusal; no error report follows.
    std::fflush(nullptr);
    base::exit_process(*status);
  }
  return {};
}

}  // namespace dispatch
