// The command arms of the client integration: `cvn install` and
// `uninstall` (the Claude Code client's own `claude mcp` registration),
// `cvn register` and `cvn mcp register` (the nine clients' files),
// `cvn skills sync`, `cvn hooks` and `cvn guard`.
#pragma once

#include <filesystem>

#include "base/error.h"
#include "cli/commands/project_commands.h"
#include "cli/commands/server_commands.h"

namespace main {

// Loads ~/.cvn/env, registers in every detected client, prints the report
// and the restart line. Fails (after the report) naming the clients whose
// file could not be written: a script or a CI check that registers must
// not read a client left unwired as done.
base::Status register_and_notify();

// Writes the shipped files and prints the counts; never fails.
// Fails (after the counts) when a file could not be written: the agent
// client then lacks commands the summary says were handled.
base::Status run_skills_sync(const std::filesystem::path& project, bool force);

}  // namespace main

namespace dispatch {

// A `claude` run that fails ends the process with status 1 after its ✗
// line; a `claude` that cannot be started is the error.
base::Status run_install(const cli::cmd::Install& command);
base::Status run_uninstall(const cli::cmd::Uninstall& command);
base::Status run_hooks(const cli::cmd::Hooks& command);
base::Status run_guard(const cli::cmd::Guard& command);

}  // namespace dispatch
