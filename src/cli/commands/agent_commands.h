// Grammar of the agent command group:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Agent {};

}  // namespace cli::cmd

namespace cli {

Command agent_command();
cmd::Agent read_agent(const Matches& matches);

}  // namespace cli
