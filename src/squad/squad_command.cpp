#include "squad/squad_command.h"

#include <type_traits>

#include "conductor/agent_worktree.h"
#include "squad/multiplexer.h"
#include "squad/subcommands.h"

namespace squad {
namespace {

// The subcommands that drive the multiplexer and need its program.
template <typename Command>
constexpr bool kNeedsMultiplexer =
    std::is_same_v<Command, cli::squad::New> || std::is_same_v<Command, cli::squad::Attach> ||
    std::is_same_v<Command, cli::squad::Switch> || std::is_same_v<Command, cli::squad::Grid> ||
    std::is_same_v<Command, cli::squad::Resume> || std::is_same_v<Command, cli::squad::Send> ||
    std::is_same_v<Command, cli::squad::Clean> || std::is_same_v<Command, cli::squad::Answer> ||
    std::is_same_v<Command, cli::squad::Approve> || std::is_same_v<Command, cli::squad::Deny>;

struct Subcommands {
  const SquadContext& context;
  SubcommandResult operator()(const cli::squad::New& c) const { return new_command(context, c); }
  SubcommandResult operator()(const cli::squad::Ls& c) const { return ls_command(context, c); }
  SubcommandResult operator()(const cli::squad::Attach& c) const { return attach_command(context, c); }
  SubcommandResult operator()(const cli::squad::Switch& c) const { return switch_command(context, c); }
  SubcommandResult operator()(const cli::squad::Grid& c) const { return grid_command(context, c); }
  SubcommandResult operator()(const cli::squad::Resume& c) const { return resume_command(context, c); }
  SubcommandResult operator()(const cli::squad::Send& c) const { return send_command(context, c); }
  SubcommandResult operator()(const cli::squad::Merge& c) const { return merge_command(context, c); }
  SubcommandResult operator()(const cli::squad::Kill& c) const { return kill_command(context, c); }
  SubcommandResult operator()(const cli::squad::Clean& c) const { return clean_command(context, c); }
  SubcommandResult operator()(const cli::squad::Master& c) const { return master_command(context, c); }
  SubcommandResult operator()(const cli::squad::Inbox& c) const { return inbox_command(context, c); }
  SubcommandResult operator()(const cli::squad::Answer& c) const { return answer_command(context, c); }
  SubcommandResult operator()(const cli::squad::Approve& c) const { return approve_command(context, c); }
  SubcommandResult operator()(const cli::squad::Deny& c) const { return deny_command(context, c); }
  SubcommandResult operator()(const cli::squad::Mode& c) const { return mode_command(context, c); }
  SubcommandResult operator()(const cli::squad::Conflicts& c) const { return conflicts_command(context, c); }
  SubcommandResult operator()(const cli::squad::Post& c) const { return post_command(context, c); }
  SubcommandResult operator()(const cli::squad::Broadcast& c) const { return broadcast_command(context, c); }
  SubcommandResult operator()(const cli::squad::Chat& c) const { return chat_command(context, c); }
  SubcommandResult operator()(const cli::squad::Roster& c) const { return roster_command(context, c); }
  SubcommandResult operator()(const cli::squad::Add& c) const { return add_command(context, c); }
  SubcommandResult operator()(const cli::squad::Hook& c) const { return hook_command(context, c); }
  // The dashboard is started by the dispatcher, which owns the terminal UI.
  SubcommandResult operator()(const cli::squad::Tui&) const {
    return base::fail("`cvn squad tui` is not available in this build yet");
  }
};

}  // namespace

base::Result<int> run_squad_command(const cli::cmd::Squad& command, const std::filesystem::path& cwd) {
  cli::SquadCommand chosen = command.command.value_or(cli::SquadCommand(cli::squad::Ls{}));
  SquadContext context{cwd, cwd, false};
  if (!std::holds_alternative<cli::squad::New>(chosen)) {
    // Outside git the folder itself is the root: `ls` still answers there.
    if (auto main = main_repo_root(cwd)) context.root = *main;
  }
  bool gated = std::visit([](const auto& c) { return kNeedsMultiplexer<std::decay_t<decltype(c)>>; }, chosen);
  if (gated) {
    auto choice = require_multiplexer();
    if (!choice) return base::fail(choice.error());
    context.zellij = *choice;
  } else {
    context.zellij = mux_is_zellij();
  }
  return std::visit(Subcommands{context}, chosen);
}

}  // namespace squad
