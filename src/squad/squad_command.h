// `cvn squad`: finds the squad's root and multiplexer, applies the
// multiplexer gate and runs one subcommand (bare `cvn squad` is `ls`).
#pragma once

#include <filesystem>

#include "base/error.h"
#include "cli/commands/squad_commands.h"

namespace squad {

// The exit status the subcommand ends with, or its error. `cwd` is the
// folder the command runs in; every subcommand but `new` works on the main
// repository of it, so an agent's own `add` or `post` from its worktree
// reaches the squad's files.
base::Result<int> run_squad_command(const cli::cmd::Squad& command, const std::filesystem::path& cwd);

}  // namespace squad
