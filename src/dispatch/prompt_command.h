// `cvn prompt list|run`: the built-in prompt components from the command
// line, rendered by the same handler that serves `code_prompt_component`.
#pragma once

#include "base/error.h"
#include "cli/commands/server_commands.h"

namespace dispatch {

base::Status run_prompt(const cli::cmd::Prompt& command);

}  // namespace dispatch
