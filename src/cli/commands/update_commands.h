// Grammar of the update command:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Update {};

}  // namespace cli::cmd

namespace cli {

Command update_command();
cmd::Update read_update(const Matches& matches);

}  // namespace cli
