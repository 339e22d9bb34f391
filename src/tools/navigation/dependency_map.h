// `code_map`: a short text map of the project — the files holding the most
// symbols, a few symbols of each with an icon for their kind, and under
// each symbol the first symbols it calls. Built from the node and edge
// lists in memory.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Arguments: `path` (substring filter on the drawn files; callee names are
// never filtered), `depth` (default 2: 5 × depth files, 3 × depth symbols
// each, as unsigned counts; a negative depth counts as 0). Error
// text only when a backend read fails.
mcp::ToolResult handle_code_map(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_core
