// What the MCP server start does to the agent client's files before it
// serves: a missing CLAUDE.md gets the instruction block, stale hook
// entries are tidied (the " (deleted)" executable paths, this program's
// entries in the user's settings), and a project that already had its
// `.cvn` folder but no `.claude/settings.json` gets the project hooks.
//
// The launcher creates `.cvn` before the server starts, so "had a `.cvn`
// folder" means: at the moment the launch began. The launch records a
// project it saw without one in the environment its children inherit (the
// supervised server and the daemon run in other processes).
#pragma once

#include <filesystem>

namespace dispatch {

// Called by `cvn mcp` before anything creates `.cvn`; a nested launch for
// the same root keeps the first launch's observation.
void note_workspace_at_launch(const std::filesystem::path& root);

// The start-up steps; failures are warnings on standard error.
void prepare_agent_client_files(const std::filesystem::path& root);

}  // namespace dispatch
