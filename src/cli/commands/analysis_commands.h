// Grammar of analyze and conductor:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Analyze {};
struct Conductor {};

}  // namespace cli::cmd

namespace cli {

Command analyze_command();
cmd::Analyze read_analyze(const Matches& matches);
Command conductor_command();
cmd::Conductor read_conductor(const Matches& matches);

}  // namespace cli
