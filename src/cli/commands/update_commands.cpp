/*
 * Declares the grammar of the update command and reads it back; both sides must use the same id,
 * "yes".
 */
#include "cli/commands/update_commands.h"

namespace cli {

Command update_command() {
  Command command("update", "Check for a newer release and replace this binary in place");
  command.arg(Arg::flag("yes").short_('y').long_from_id().help_("Skip the confirmation prompt"));
  return command;
}

cmd::Update read_update(const Matches& matches) { return {.yes = matches.flag("yes")}; }

}  // namespace cli
