// `code_callees`: what a function calls, answered from the call-graph
// snapshot. Calls of JavaScript/TypeScript built-ins that resolve to no
// project file are hidden (and counted) unless asked for; the rest come
// same file first, then other project files, then calls without a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/graph_store.h"
#include "mcp/request_context.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Arguments `name` (required), `file` (hint), `include_external` (boolean).
// An empty answer for a name no definition bears says so.
mcp::ToolResult handle_code_callees(mcp::McpServerState& state, const nlohmann::json& arguments);
// The same served over MCP: a C function's calls through fields and
// function pointers are listed too (rg searches the project for what is
// stored in those fields, under the request's time-out).
mcp::ToolResult handle_code_callees_served(mcp::McpServerState& state, const nlohmann::json& arguments,
                                           const mcp::RequestContext& context);
// The same answer without that note, for code_context, which shows the
// callers' note of the name just above it.
mcp::ToolResult code_callees_listing(mcp::McpServerState& state, const nlohmann::json& arguments,
                                     const mcp::RequestContext* context = nullptr);

// The answer text for the gathered sites of `name`.
std::string render_callees(std::string_view name, std::vector<backend::CallSite> sites,
                           std::string_view definition_file, bool include_external);

}  // namespace handlers_core
