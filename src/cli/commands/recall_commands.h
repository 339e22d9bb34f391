// Grammar of the recall command group:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Recall {};

}  // namespace cli::cmd

namespace cli {

Command recall_command();
cmd::Recall read_recall(const Matches& matches);

}  // namespace cli
