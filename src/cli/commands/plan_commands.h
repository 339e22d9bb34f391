// Grammar of the plan command group (plan observability):
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Plan {};

}  // namespace cli::cmd

namespace cli {

Command plan_command();
cmd::Plan read_plan(const Matches& matches);

}  // namespace cli
