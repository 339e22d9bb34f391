// `cvn doctor [PATH]`: the wiring report of the agent-client integration;
// status 1 when a check failed.
#pragma once

#include "base/error.h"
#include "cli/commands/server_commands.h"

namespace dispatch {

base::Status run_doctor_command(const cli::cmd::Doctor& command);

}  // namespace dispatch
