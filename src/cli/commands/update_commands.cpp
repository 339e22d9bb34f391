#include "cli/commands/update_commands.h"

namespace cli {

Command update_command() {
  Command command("update", "Check for a newer release and replace this binary in place");
  return command;
}

cmd::Update read_update(const Matches&) { return {}; }

}  // namespace cli
