// `code_search`: symbols of the graph found by a piece of their name,
// best match first, each with its kind, file and line, so an agent can
// pick the exact name for the symbol tools. A plain blocking handler.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

mcp::ToolResult handle_code_search(mcp::McpServerState& state, const nlohmann::json& arguments);

void register_symbol_search_tool(mcp::ToolTable& table);

}  // namespace handlers_core
