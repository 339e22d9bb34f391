// The daemon's hook into the remote console: when this machine is enrolled
// at start-up, run the agent loop on a detached thread of its own.
#pragma once

#include <memory>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace agent {

// True when a loop was started. `tools` (the server's table, which lives as
// long as the process) serves the console's plan steps.
bool start_agent_loop_if_enrolled(const std::shared_ptr<mcp::McpServerState>& state, const mcp::ToolTable& tools);

}  // namespace agent
