// `cvn plan state-dump`: refreshes and prints the project state file of the
// current folder, or with --human-stranded only a warning about dispatch
// notifications that nobody picked up.
#pragma once

#include "base/error.h"
#include "cli/commands/plan_commands.h"

namespace dispatch {

// Fails only when the current folder cannot be determined.
base::Status run_plan_state_dump(const cli::plan::StateDump& command);

}  // namespace dispatch
