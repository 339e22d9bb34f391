// The dispatch arms of the report commands: `cvn diagrams`, `cvn export`,
// `cvn import`, `cvn serve`, `cvn dashboard`, `cvn analyze`, `cvn narrate`
// and `cvn synthesize`. Each hands its parsed options to the reports
// subsystem and returns its outcome.
#pragma once

#include "base/error.h"
#include "cli/args.h"
#include "cli/commands/analysis_commands.h"
#include "cli/commands/project_commands.h"
#include "cli/commands/report_commands.h"

namespace dispatch {

base::Status run_diagrams(const cli::cmd::Diagrams& command);
base::Status run_export(const cli::cmd::Export& command);
base::Status run_import(const cli::cmd::Import& command, const cli::Args& args);
base::Status run_serve(const cli::cmd::Serve& command, const cli::Args& args);
base::Status run_dashboard(const cli::cmd::Dashboard& command, const cli::Args& args);
base::Status run_analyze_arm(const cli::cmd::Analyze& command);
base::Status run_narrate_arm(const cli::cmd::Narrate& command);
base::Status run_synthesize_arm(const cli::cmd::Synthesize& command);

}  // namespace dispatch
