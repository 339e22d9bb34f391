// `cvn agent run <preset>` and `cvn agent prompt <text>`: hand the work to
// the outside agent runner, `uv run --project D python D/runner.py ...`,
// in the foreground with the terminal inherited. The user ends it, so it
// has no time-out. Its failures are reported here and end `cvn` with
// status 1 without a further "Error: " line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/commands/agent_commands.h"

namespace main {

// The agents folder: $CVN_AGENTS_DIR when set, else beside the executable
// (<bin>/../share/cvn/agents), else ~/.cvn-source/agents, also when that
// does not exist. Never the working folder's own. Never fails.
std::string find_agents_dir();

// The runner's command line after "uv".
std::vector<std::string> runner_arguments(const std::string& agents_dir, const cli::agent::Run& run);
std::vector<std::string> runner_arguments(const std::string& agents_dir, const cli::agent::Prompt& prompt);

base::Status run_agent_preset(const cli::agent::Run& run);
base::Status run_agent_prompt(const cli::agent::Prompt& prompt);

}  // namespace main
