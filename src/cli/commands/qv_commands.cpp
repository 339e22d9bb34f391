#include "cli/commands/qv_commands.h"

namespace cli {

Command qv_command() {
  Command command("qv", "Corvelle — features as portable, removable objects (save/log/rollback/pull/push)");
  command.subcommand_required_();
  return command;
}

cmd::Qv read_qv(const Matches&) { return {}; }

}  // namespace cli
