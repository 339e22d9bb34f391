// `cvn squad`: the squad subsystem runs every subcommand; the dashboard
// (`cvn squad tui`) is started here, where the terminal UI is reachable.
#pragma once

#include "base/error.h"
#include "cli/commands/squad_commands.h"

namespace dispatch {

base::Status run_squad(const cli::cmd::Squad& command);

}  // namespace dispatch
