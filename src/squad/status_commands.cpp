// `ls`, `roster` and `chat`: read-only views of the squad.
#include "base/output.h"
#include "conductor/json_text.h"
#include "squad/chat_log.h"
#include "squad/roster_view.h"
#include "squad/subcommands.h"

namespace squad {

SubcommandResult ls_command(const SquadContext& context, const cli::squad::Ls& command) {
  auto view = view_squad(context.root, context.zellij);
  base::write_stdout(command.json ? ls_json(view) : ls_text(context.root, view));
  return 0;
}

SubcommandResult roster_command(const SquadContext& context, const cli::squad::Roster&) {
  auto view = view_squad(context.root, context.zellij);
  base::write_stdout(conductor::pretty_json(roster_json(context.root, view)) + "\n");
  return 0;
}

SubcommandResult chat_command(const SquadContext& context, const cli::squad::Chat& command) {
  nlohmann::json messages = nlohmann::json::array();
  for (const auto& message : chat_since(context.root, command.since)) messages.push_back(chat_message_value(message));
  nlohmann::json out = {{"messages", messages}, {"schema_version", 1}};
  base::write_stdout(conductor::pretty_json(out) + "\n");
  return 0;
}

}  // namespace squad
