// `code_structure`: what the indexed project contains, file by file — a
// summary of symbol counts per node type and the busiest files, or the
// symbols of each file with their line ranges. Built from the node list
// alone; no source file is read.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Arguments: `path` (substring filter on stored paths), `summary` (only
// JSON false selects the full listing). Error text only when the backend
// read fails.
mcp::ToolResult handle_code_structure(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_core
