// The table of commands, in declaration order: each word with the builder of
// its grammar and the reader of its parsed record. The order here is the
// order of the CliCommand variants and of the help listing.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli {

struct CommandEntry {
  std::string word;
  Command (*build)();
  CliCommand (*read)(const Matches&);
};

const std::vector<CommandEntry>& command_table();

}  // namespace cli
