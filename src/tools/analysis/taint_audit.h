// `code_taint_audit`: the places where an internet-reachable route handler
// (HANDLES_ROUTE), a taint flow into a sink (TAINTS) and an AI-written file
// (AUTHORED_BY) meet; one Datalog query, on the embedded store only.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

// The query, read-only, with no value from outside in it.
extern const std::string_view kTaintAuditQuery;

mcp::ToolResult handle_code_taint_audit(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context);

}  // namespace handlers_analysis
