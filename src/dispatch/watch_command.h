// `cvn watch <dir>` (and `cvn -p <dir>`): indexes the project and keeps its
// graph current until the process is told to stop. It gives way to the
// project's daemon, which indexes by itself, and runs once per project
// (`.cvn/watch.pid`).
#pragma once

#include "base/error.h"
#include "cli/args.h"
#include "cli/cli_command.h"

namespace dispatch {

// Steps aside (status 0) when the daemon socket answers or another watch
// command of the project is alive. Otherwise records its pid, registers
// the project and runs the watch loop until SIGINT or SIGTERM, then applies
// the work already queued, saves the structure cache, removes the pid file
// and returns. A daemon appearing later (checked every 30 s) or the parent
// going away (every 2 s) ends the process at once with status 0.
base::Status run_watch(const cli::cmd::Watch& command, const cli::Args& args);

}  // namespace dispatch
