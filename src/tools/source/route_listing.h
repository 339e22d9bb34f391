// Every HTTP route of a project found by text search (rg lists the files
// that may hold routes; each is read whole): the one listing `code_route`
// shows and `code_route_trace` falls back on, with the prefixes of the
// routers they are mounted under joined in.
//
// Runs rg as a child of the request; reads files under the project root
// only (module references that lead outside it name nothing).
#pragma once

#include <filesystem>
#include <vector>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "tools/source/route_extraction.h"

namespace handlers_schema {

std::vector<RouteEntry> list_project_routes(const mcp::McpServerState& state, const mcp::RequestContext& context);
// The same for any project folder (code_service_map reads its peers' too).
std::vector<RouteEntry> list_project_routes(const std::filesystem::path& root, const mcp::RequestContext& context);

}  // namespace handlers_schema
