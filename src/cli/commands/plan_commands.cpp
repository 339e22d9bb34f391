#include "cli/commands/plan_commands.h"

namespace cli {

Command plan_command() {
  Command command("plan", "Plan observability utilities");
  command.hidden_();
  command.subcommand_required_();
  return command;
}

cmd::Plan read_plan(const Matches&) { return {}; }

}  // namespace cli
