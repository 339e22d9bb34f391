// `cvn conductor`: the pre-merge gate between two refs (--ci), the
// conflict daemon (--daemon), the embedding index (--embed-index) and the
// feature tools. Exactly one mode runs, tested in a fixed order.
#pragma once

#include "base/error.h"
#include "cli/commands/analysis_commands.h"

namespace dispatch {

base::Status run_conductor(const cli::cmd::Conductor& command);

}  // namespace dispatch
