// `cvn kill [PATH] [--all]`: stops the MCP server and the watcher of one
// project or of every registered project.
#pragma once

#include "base/error.h"
#include "cli/commands/server_commands.h"

namespace dispatch {

// Never fails: nothing running is reported, not an error.
base::Status run_kill(const cli::cmd::Kill& command);

}  // namespace dispatch
