// The document tools: `doc_index` cuts one project document into chunks and
// stores them in the embedded graph store; `doc_list`, `doc_toc`, `doc_get`
// and `doc_query` read them back. On the graph service the readers find
// nothing and `doc_index` refuses.
//
// Blocking handlers run on the server's worker threads; the Backend lock is
// held only around the one store call of each.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_smart {

mcp::ToolResult handle_doc_index(mcp::McpServerState& state, const nlohmann::json& arguments,
                                 mcp::RequestContext& context);
mcp::ToolResult handle_doc_list(mcp::McpServerState& state, const nlohmann::json& arguments,
                                mcp::RequestContext& context);
mcp::ToolResult handle_doc_toc(mcp::McpServerState& state, const nlohmann::json& arguments,
                               mcp::RequestContext& context);
mcp::ToolResult handle_doc_get(mcp::McpServerState& state, const nlohmann::json& arguments,
                               mcp::RequestContext& context);
mcp::ToolResult handle_doc_query(mcp::McpServerState& state, const nlohmann::json& arguments,
                                 mcp::RequestContext& context);

}  // namespace handlers_smart
