// `code_route_trace`: how a request for one route travels through the
// code: the handler (a node whose framework role names the route, else the
// handler the project's route listing names for it; for a class-based view
// also the methods its framework calls), then what it reaches over CALLS
// edges within five calls, drawn as a flow tagged by architecture layer, a
// count of functions per layer, and the other routes of the same path.
#pragma once

#include "tools/source/route_template.h"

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

// The route the fallback settles on: the first whose path equals the route
// path (trailing "/" removed), else the first whose path ends it, else the
// template the path fits that fixes most of it; the method, when given,
// compared in upper case (a route for any method fits every method).
std::optional<handlers_schema::RouteEntry> matching_router_call(const std::vector<handlers_schema::RouteEntry>& calls,
                                                                std::string_view route_path,
                                                                const std::optional<std::string>& method);

// A concrete request path against a route's template (route_template.h).
using handlers_schema::route_template_matches;

// The graph node of a route's handler: the function the route names (in
// its own file first, then in the file of its module, then the project's
// only function of that name), else
// the smallest ROUTE, METHOD or FUNCTION node of the route's file whose
// lines (shown one-based) hold the route's line; none when neither exists.
const backend::NodeRow* route_handler_node(const handlers_schema::RouteEntry& call,
                                           const std::vector<backend::NodeRow>& nodes);

// The handler step: that node, else the handler's name (or the receiver
// and method of an inline one) at the route's line.
datalog_store::RouteFlowStep router_call_handler(const handlers_schema::RouteEntry& call,
                                                 const std::vector<backend::NodeRow>& nodes);

// Whether route_handler_node could choose the node for the call: named like
// its handler or in the route's own file. What to read from a large graph
// before asking it.
bool may_handle_route(const handlers_schema::RouteEntry& call, const backend::NodeView& node);

// The other routes of the chosen route's path (trailing "/" aside) that
// fit the method, in listing order.
std::vector<handlers_schema::RouteEntry> other_routes_of_path(const std::vector<handlers_schema::RouteEntry>& routes,
                                                              const handlers_schema::RouteEntry& chosen,
                                                              const std::optional<std::string>& method);

// What the nodes reach over CALLS edges, breadth first, five calls deep,
// each level's edges and nodes read from the store by id.
base::Result<std::vector<datalog_store::RouteFlowStep>> call_steps_from(const std::string& start_id,
                                                                        const backend::Backend& graph);
base::Result<std::vector<datalog_store::RouteFlowStep>> call_steps_from(const std::vector<std::string>& start_ids,
                                                                        const backend::Backend& graph);

// The methods a class-based view's framework calls for a request, in this
// order: `dispatch`, then the one named after the method (all of get, post,
// put, patch and delete without one); each the class's own or its nearest
// base's (over EXTENDS edges to nodes), missing names left out.
base::Result<std::vector<backend::NodeRow>> view_methods_called(const std::string& view_id,
                                                                const std::optional<std::string>& method,
                                                                const backend::Backend& graph);

// The flow section for a found handler (from "[CONTROLLER]" to the layer
// counts). Stored rows are shown one-based.
std::string render_route_flow(const datalog_store::RouteFlowStep& handler,
                              const std::vector<datalog_store::RouteFlowStep>& steps,
                              const std::filesystem::path& root);

mcp::ToolResult handle_code_route_trace(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context);

}  // namespace handlers_analysis
