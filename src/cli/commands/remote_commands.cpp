#include "cli/commands/remote_commands.h"

namespace cli {

Command remote_command() {
  Command command("remote", "Manage the cortex remote that `cvn signal` / `cvn absorb` talk to");
  command.subcommand_required_();
  return command;
}

cmd::Remote read_remote(const Matches&) { return {}; }

}  // namespace cli
