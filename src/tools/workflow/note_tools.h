// `note` and `remember`: the agent's scratch graph of its reasoning for
// the life of its session (its client connection), kept by the session
// memory. The handlers only read the arguments; the graph, its lock, its
// search and its texts are the session memory's.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_conductor {

mcp::ToolResult note(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult remember(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);

}  // namespace handlers_conductor
