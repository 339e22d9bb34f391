// The `cvn qv` command group: the feature switch, the project root (the
// current directory, nothing searched upward), one time stamp per run, and
// the dispatch to the subcommand. Result texts are printed with one line
// feed; an error goes back to the main body ("Error: ...", status 1).
#pragma once

#include "base/error.h"
#include "cli/commands/qv_commands.h"

namespace ops {

// CV_CORVELLE: "1", "true" or "on" (trimmed, any letter case).
bool corvelle_enabled();

base::Status run_qv_command(const cli::cmd::Qv& command);

}  // namespace ops
