// Grammar of the hidden plan group (plan observability): the declarations
// handed to the parser and the records read back from it.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::plan {

struct StateDump {
  bool human_stranded = false;

  bool operator==(const StateDump&) const = default;
};

}  // namespace cli::plan

namespace cli {

using PlanCommand = std::variant<plan::StateDump>;

}  // namespace cli

namespace cli::cmd {

struct Plan {
  PlanCommand command;
};

}  // namespace cli::cmd

namespace cli {

Command plan_command();

// The nested command out of the matches of `plan`, or the parser's message
// for what is missing or unknown. For input the parser accepted the message
// never occurs.
std::expected<PlanCommand, std::string> read_plan_command(const Matches& group);

cmd::Plan read_plan(const Matches& matches);

}  // namespace cli
