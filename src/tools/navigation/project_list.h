// `code_projects`: the projects registered on this machine (the user-wide
// project registry), numbered as `code_switch_project` accepts them.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Takes no argument. Error text when the registry exists but does not read.
mcp::ToolResult handle_code_projects(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_core
