// `cvn watch <dir>`: indexes the project and keeps its graph current until
// the process is told to stop.
#pragma once

#include "base/error.h"
#include "cli/args.h"
#include "cli/cli_command.h"

namespace dispatch {

// Runs the watch loop on the folder until SIGINT or SIGTERM, then applies
// the work already queued, saves the structure cache and returns.
base::Status run_watch(const cli::cmd::Watch& command, const cli::Args& args);

}  // namespace dispatch
