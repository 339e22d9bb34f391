#include "cli/commands/analysis_commands.h"

namespace cli {

Command analyze_command() {
  Command command("analyze", "Analyze a PR or diff and emit a structural impact report");
  return command;
}

cmd::Analyze read_analyze(const Matches&) { return {}; }

Command conductor_command() {
  Command command("conductor", "Conductor — detect semantic conflicts between two git refs (worktree/PR)");
  return command;
}

cmd::Conductor read_conductor(const Matches&) { return {}; }

}  // namespace cli
