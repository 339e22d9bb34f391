// The supervision subcommands, answered as not built until the master
// supervisor's commands land.
#include <string_view>

#include "squad/subcommands.h"

namespace squad {
namespace {

SubcommandResult not_available(std::string_view word) {
  return base::fail("`cvn squad {}` is not available in this build yet", word);
}

}  // namespace

SubcommandResult master_command(const SquadContext&, const cli::squad::Master&) { return not_available("master"); }
SubcommandResult inbox_command(const SquadContext&, const cli::squad::Inbox&) { return not_available("inbox"); }
SubcommandResult answer_command(const SquadContext&, const cli::squad::Answer&) { return not_available("answer"); }
SubcommandResult approve_command(const SquadContext&, const cli::squad::Approve&) { return not_available("approve"); }
SubcommandResult deny_command(const SquadContext&, const cli::squad::Deny&) { return not_available("deny"); }
SubcommandResult mode_command(const SquadContext&, const cli::squad::Mode&) { return not_available("mode"); }
SubcommandResult conflicts_command(const SquadContext&, const cli::squad::Conflicts&) {
  return not_available("conflicts");
}
SubcommandResult hook_command(const SquadContext&, const cli::squad::Hook&) { return not_available("_hook"); }

}  // namespace squad
