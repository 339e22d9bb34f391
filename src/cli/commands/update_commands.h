// Grammar of the update command: the declaration handed to the parser and
// the record read back from it.
#pragma once

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Update {
  bool yes = false;

  bool operator==(const Update&) const = default;
};

}  // namespace cli::cmd

namespace cli {

Command update_command();
cmd::Update read_update(const Matches& matches);

}  // namespace cli
