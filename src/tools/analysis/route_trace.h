// `code_route_trace`: how a request for one route travels through the
// code: the handler (a node whose framework role names the route, else the
// function enclosing a matching Express-style router call found with rg),
// then what it reaches over CALLS edges within five calls, drawn as a flow
// tagged by architecture layer, and a count of functions per layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "tools/source/route_extraction.h"

namespace handlers_analysis {

// The router call the fallback settles on: the first whose path equals the
// route path (trailing "/" removed), else the first whose path ends it; the
// method, when given, compared in upper case.
std::optional<handlers_schema::RouteEntry> matching_router_call(const std::vector<handlers_schema::RouteEntry>& calls,
                                                                std::string_view route_path,
                                                                const std::optional<std::string>& method);

// The handler of a router call: the smallest ROUTE, METHOD or FUNCTION node
// of the call's file whose lines (shown one-based) hold the call's line;
// else one named after the call's receiver and method, at the call.
datalog_store::RouteFlowStep router_call_handler(const handlers_schema::RouteEntry& call,
                                                 const std::vector<backend::NodeRow>& nodes);

// The flow section for a found handler (from "[CONTROLLER]" to the layer
// counts). Stored rows are shown one-based.
std::string render_route_flow(const datalog_store::RouteFlowStep& handler,
                              const std::vector<datalog_store::RouteFlowStep>& steps,
                              const std::filesystem::path& root);

mcp::ToolResult handle_code_route_trace(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context);

}  // namespace handlers_analysis
