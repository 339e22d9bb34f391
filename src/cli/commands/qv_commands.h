// Grammar of the qv (feature book) command group:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Qv {};

}  // namespace cli::cmd

namespace cli {

Command qv_command();
cmd::Qv read_qv(const Matches& matches);

}  // namespace cli
