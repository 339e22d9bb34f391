// Choices that start-up makes from the parsed command line before the
// command runs: the log level and how the update check runs.
#pragma once

#include "base/logging.h"
#include "cli/args.h"

namespace cli {

// DEBUG with --verbose; INFO for the long-running and bulk commands (watch,
// export, import, mcp, daemon, narrate, serve, synthesize, signal, absorb,
// smelt); WARN for every other command and for no command.
base::logging::Level startup_log_level(const Args& args);

enum class UpdateCheckMode { None, Background, Foreground };

// None for `update`; Background for watch, mcp and serve (they must not wait
// for the network); Foreground for everything else, no command included.
UpdateCheckMode update_check_mode(const Args& args);

// True for the commands that take SIGINT and SIGTERM themselves, at their
// own pace (`watch`, no command with a path, which watches it, and `mcp`
// when it serves): start-up blocks both before any thread starts, so a stop
// that arrives while the command starts up waits for it instead of ending
// the process by signal. A serving `mcp` names itself in the project's pid
// file at once, and a newer server of the project may stop it from then on.
bool takes_stop_signals_itself(const Args& args);

}  // namespace cli
