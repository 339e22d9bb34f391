// `code_db_lineage`: which SQL tables the indexed source reads, writes or
// alters, and where. The indexed files are re-read at each call (each
// real file once, however many stored paths lead to it).
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

mcp::ToolResult handle_code_db_lineage(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& context);

}  // namespace handlers_analysis
