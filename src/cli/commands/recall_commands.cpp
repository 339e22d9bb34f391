#include "cli/commands/recall_commands.h"

namespace cli {

Command recall_command() {
  Command command("recall", "");
  command.subcommand_required_();
  return command;
}

cmd::Recall read_recall(const Matches&) { return {}; }

}  // namespace cli
