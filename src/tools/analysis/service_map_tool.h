// `code_service_map`: which repositories call which others over HTTP. The
// source files of the named folders (or of every registered project), with
// the current project always among them, are scanned for routes and
// outbound calls, and every call is linked to every route it matches.
// Reads files only: no graph, no lock. Folders outside the project root are
// read by design (the feature maps other repositories); only route and
// call paths are printed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "tools/analysis/service_map.h"
#include "tools/source/route_extraction.h"

namespace handlers_analysis {

struct ServiceRepo {
  std::string name;
  std::filesystem::path path;
  std::vector<service_map::ServiceEndpoint> calls;
  std::vector<service_map::ServiceEndpoint> routes;
};

// (client, server, route method, route path) → matched (call, route) pairs.
using ServiceLinks = std::map<std::tuple<std::string, std::string, std::string, std::string>, std::uint64_t>;

// Walks the folder (depth 10, no symbolic links, build and dependency
// folders skipped, entries in name order) and scans at most 4000 source
// files of at most 512 KiB. Without `with_listed_languages`, the routes of
// Python, JavaScript and TypeScript files are left to add_listed_routes.
void scan_service_repo(ServiceRepo& repo, bool with_listed_languages = true);

// Adds the routes of code_route's listing of the folder, but those under a
// folder the walk skips.
void add_listed_routes(ServiceRepo& repo, const std::vector<handlers_schema::RouteEntry>& listed);

// The report over scanned repositories, in scope order.
std::string render_service_map(const std::vector<ServiceRepo>& repos);

mcp::ToolResult handle_code_service_map(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context);

}  // namespace handlers_analysis
