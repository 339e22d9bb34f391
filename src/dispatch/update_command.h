// `cvn update [--yes]`: the self-update of the agent-client integration.
#pragma once

#include "base/error.h"
#include "cli/commands/update_commands.h"

namespace dispatch {

base::Status run_update(const cli::cmd::Update& command);

}  // namespace dispatch
