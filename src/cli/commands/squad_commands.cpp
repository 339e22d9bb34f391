#include "cli/commands/squad_commands.h"

namespace cli {

Command squad_command() {
  Command command("squad", "Run and supervise a swarm of agents (interactive multiplexer)");
  return command;
}

cmd::Squad read_squad(const Matches&) { return {}; }

}  // namespace cli
