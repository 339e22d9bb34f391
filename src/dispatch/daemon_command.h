// `cvn daemon start|stop|status|line` and the daemon process itself
// (`cvn daemon _serve`).
#pragma once

#include "base/error.h"
#include "cli/commands/server_commands.h"

namespace dispatch {

base::Status run_daemon(const cli::cmd::Daemon& command);

}  // namespace dispatch
