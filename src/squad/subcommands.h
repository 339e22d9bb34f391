// Entry points of the `cvn squad` subcommands. `run_squad_command` finds
// the main repository root and the multiplexer once and hands each
// subcommand the same context; a subcommand answers the exit status it
// ends with (a refusal that has already printed its own line ends 1
// without a further error report) or an error the caller reports.
#pragma once

#include <filesystem>

#include "base/error.h"
#include "cli/commands/squad_commands.h"

namespace squad {

struct SquadContext {
  // The main repository root: every worktree of a repository shares one
  // `.conductor`, so an agent's own commands land in the squad's files.
  std::filesystem::path root;
  // The folder the command was started in.
  std::filesystem::path cwd;
  // The multiplexer choice (true for zellij), made once per command.
  bool zellij = false;
};

using SubcommandResult = base::Result<int>;

// Starting and joining the squad.
SubcommandResult new_command(const SquadContext& context, const cli::squad::New& command);
SubcommandResult resume_command(const SquadContext& context, const cli::squad::Resume& command);
SubcommandResult attach_command(const SquadContext& context, const cli::squad::Attach& command);
SubcommandResult switch_command(const SquadContext& context, const cli::squad::Switch& command);
SubcommandResult grid_command(const SquadContext& context, const cli::squad::Grid& command);
SubcommandResult add_command(const SquadContext& context, const cli::squad::Add& command);

// Looking at the squad.
SubcommandResult ls_command(const SquadContext& context, const cli::squad::Ls& command);
SubcommandResult roster_command(const SquadContext& context, const cli::squad::Roster& command);
SubcommandResult chat_command(const SquadContext& context, const cli::squad::Chat& command);

// Messages to agents.
SubcommandResult send_command(const SquadContext& context, const cli::squad::Send& command);
SubcommandResult post_command(const SquadContext& context, const cli::squad::Post& command);
SubcommandResult broadcast_command(const SquadContext& context, const cli::squad::Broadcast& command);

// Ending the squad.
SubcommandResult merge_command(const SquadContext& context, const cli::squad::Merge& command);
SubcommandResult kill_command(const SquadContext& context, const cli::squad::Kill& command);
SubcommandResult clean_command(const SquadContext& context, const cli::squad::Clean& command);

// Supervision (supervision_commands.cpp).
SubcommandResult master_command(const SquadContext& context, const cli::squad::Master& command);
SubcommandResult inbox_command(const SquadContext& context, const cli::squad::Inbox& command);
SubcommandResult answer_command(const SquadContext& context, const cli::squad::Answer& command);
SubcommandResult approve_command(const SquadContext& context, const cli::squad::Approve& command);
SubcommandResult deny_command(const SquadContext& context, const cli::squad::Deny& command);
SubcommandResult mode_command(const SquadContext& context, const cli::squad::Mode& command);
SubcommandResult conflicts_command(const SquadContext& context, const cli::squad::Conflicts& command);
SubcommandResult hook_command(const SquadContext& context, const cli::squad::Hook& command);

}  // namespace squad
