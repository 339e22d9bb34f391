#include "cli/commands/agent_commands.h"

namespace cli {

Command agent_command() {
  Command command("agent", "Agent orchestration system");
  command.subcommand_required_();
  return command;
}

cmd::Agent read_agent(const Matches&) { return {}; }

}  // namespace cli
