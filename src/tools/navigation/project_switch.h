// `code_switch_project`: points the running server's code graph at another
// registered project without a restart. Only the backend and what derives
// from it change; the start-up root, the structure cache and the files the
// tools read stay the start-up project's, so a switch to another root puts
// the server in read-only mode (the destructive-tool guard refuses writes)
// until a switch back.
//
// Switches are serialised. The new backend is opened without any lock
// (running calls keep the old one meanwhile); then, holding the
// switched-project, snapshot and backend write locks in that order, the
// snapshot is emptied, the project key and the read-only flag are set and
// the backend is replaced, so no call ever sees the new backend with the
// old snapshot or the old flag.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Argument: `project` (a name, a path, part of a path or a 1-based number;
// a missing or non-string value gives "Missing 'project' parameter").
mcp::ToolResult handle_code_switch_project(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_core
