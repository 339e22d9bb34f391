// `cvn intent`: what a coding-agent client's prompt hook runs on every
// prompt the user submits. It names the graph tool that fits the prompt
// (as JSON, a hint or a directive), or in exec mode runs a read-only tool
// at once and hands its output over; its hook words install and remove
// that hook.
#pragma once

#include "base/error.h"
#include "cli/args.h"
#include "cli/commands/report_commands.h"

namespace dispatch {

base::Status run_intent(const cli::cmd::Intent& command, const cli::Args& args);

}  // namespace dispatch
