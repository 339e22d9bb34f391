// `cvn smelt`: prose to graph-linked insights through the cloud memory
// service's chat, and the `--stats` and `--prune` modes over the insights.
#pragma once

#include "base/error.h"
#include "cli/args.h"
#include "cli/commands/memory_commands.h"

namespace dispatch {

base::Status run_smelt(const cli::cmd::Smelt& command, const cli::Args& args);

}  // namespace dispatch
