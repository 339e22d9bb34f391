// `cvn remote`: the web console's opt-in (enable, disable, status) runs
// here; the memory remote's subcommands belong to the memory services.
#pragma once

#include "base/error.h"
#include "cli/commands/remote_commands.h"

namespace dispatch {

base::Status run_remote(const cli::RemoteCommand& command);

}  // namespace dispatch
