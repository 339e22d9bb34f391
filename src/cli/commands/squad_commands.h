// Grammar of the squad command group:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Squad {};

}  // namespace cli::cmd

namespace cli {

Command squad_command();
cmd::Squad read_squad(const Matches& matches);

}  // namespace cli
