// The route, schema and environment tools: `code_route`, `code_schema` and
// `code_env` search the project's files with rg (no index needed), hand
// what they find to the extractors and answer Markdown. They never fail:
// a search that cannot run contributes nothing.
//
// Blocking handlers run on the server's worker threads; no lock is held
// while rg runs.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_schema {

mcp::ToolResult handle_code_route(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& context);
mcp::ToolResult handle_code_schema(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   mcp::RequestContext& context);
mcp::ToolResult handle_code_env(mcp::McpServerState& state, const nlohmann::json& arguments,
                                mcp::RequestContext& context);

}  // namespace handlers_schema
