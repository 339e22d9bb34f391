// Grammar of the remote command group:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Remote {};

}  // namespace cli::cmd

namespace cli {

Command remote_command();
cmd::Remote read_remote(const Matches& matches);

}  // namespace cli
