// `cvn agent <subcommand>`: the command-line face of the agent
// orchestrator. `start` runs the orchestrator until Ctrl+C, `submit` builds
// a task and prints it, `deliberate` runs a deliberation in this process,
// `run` and `prompt` start the outside agent runner. `status`, `list`,
// `worker` and `health` print the fixed texts that stand where a running
// orchestrator would answer; they reach nothing and store nothing.
#pragma once

#include "base/error.h"
#include "cli/commands/agent_commands.h"

namespace main {

base::Status run_agent_command(const cli::AgentCommand& command);

}  // namespace main
