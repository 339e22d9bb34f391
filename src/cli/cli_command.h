// The parsed command: one variant per command word, in the order of the
// command table (which is also the order of the help listing).
#pragma once

#include <string>
#include <variant>

#include "cli/commands/project_commands.h"
#include "cli/commands/qv_commands.h"
#include "cli/commands/server_commands.h"
#include "cli/commands/analysis_commands.h"
#include "cli/commands/report_commands.h"
#include "cli/commands/squad_commands.h"
#include "cli/commands/recall_commands.h"
#include "cli/commands/remote_commands.h"
#include "cli/commands/memory_commands.h"
#include "cli/commands/agent_commands.h"
#include "cli/commands/plan_commands.h"
#include "cli/commands/update_commands.h"

namespace cli {

using CliCommand = std::variant<
    cmd::Watch,
    cmd::Qv,
    cmd::Hook,
    cmd::Init,
    cmd::Skills,
    cmd::Stats,
    cmd::Export,
    cmd::Import,
    cmd::List,
    cmd::Forget,
    cmd::Mcp,
    cmd::Daemon,
    cmd::Install,
    cmd::Uninstall,
    cmd::Register,
    cmd::Doctor,
    cmd::Kill,
    cmd::Guard,
    cmd::Hooks,
    cmd::Tools,
    cmd::Prompt,
    cmd::Analyze,
    cmd::Conductor,
    cmd::Narrate,
    cmd::Diagrams,
    cmd::Serve,
    cmd::Dashboard,
    cmd::Intent,
    cmd::Tokens,
    cmd::Compress,
    cmd::Synthesize,
    cmd::Squad,
    cmd::Recall,
    cmd::Remote,
    cmd::Signal,
    cmd::Absorb,
    cmd::Pulse,
    cmd::Smelt,
    cmd::Checkpoint,
    cmd::MemoryServer,
    cmd::Agent,
    cmd::Plan,
    cmd::Update>;

// The command word of a parsed command ("memory-server" for MemoryServer).
std::string command_word(const CliCommand& command);

}  // namespace cli
