// `code_deps`: the packages the project's root manifests declare, grouped
// by ecosystem, or the declarations of the packages whose name holds a
// text. Reads the manifests afresh at each call; no graph, no lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/sbom/sbom.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

// The summary (no filter) or the lookup report (a filter, the empty one
// included) over the inventory's records in their order.
std::string render_dependencies(const std::vector<sbom::SbomDependency>& dependencies,
                                const std::optional<std::string>& filter);

mcp::ToolResult handle_code_deps(mcp::McpServerState& state, const nlohmann::json& arguments,
                                 mcp::RequestContext& context);

}  // namespace handlers_analysis
