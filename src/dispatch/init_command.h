// `cvn init [PATH] [-n NAME] [-f] [--backend BACKEND]`: prepares one
// project for the server and for coding-agent clients in one go, then
// prints one summary line per file it placed.
//
// The steps run strictly in order; a step that fails ends the run and
// leaves what earlier steps wrote. The client registration, the project
// hooks and the slash commands never end the run: their failures are
// warnings (hooks, slash commands) or silent (clients).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "cli/commands/project_commands.h"

namespace main {

// `backend` is already mapped ("datalog" or "falkor"; anything else fails
// before any file is touched).
base::Status init_project(const std::filesystem::path& path, const std::optional<std::string>& name, bool force,
                          const std::string& backend);

}  // namespace main

namespace dispatch {

base::Status run_init(const cli::cmd::Init& command);

}  // namespace dispatch
