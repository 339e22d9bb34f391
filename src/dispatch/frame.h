// The dispatch frame: runs the parsed command and returns its outcome.
// Every command passes through this one match; commands with real work of
// their own run in their own files, the others are handed to the subsystem
// that owns them.
#pragma once

#include "base/error.h"
#include "cli/args.h"

namespace dispatch {

base::Status run_command(const cli::Args& args);

}  // namespace dispatch
