// `code_config_deps`: the environment variables and configuration keys a
// symbol reads, itself or through callees up to two hops, by name only:
// the graph holds no values and the tool never reads one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

// The report over the listings of the calls and reads and of the nodes
// they need; `depth` is 1 or 2. The walk starts at the nodes named
// `symbol`, and at the node `start_id` when one is given (the member an
// "Owner.member" symbol names).
std::string render_config_deps(std::string_view symbol, std::uint32_t depth,
                               const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges,
                               std::string_view start_id = {});

mcp::ToolResult handle_code_config_deps(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context);

}  // namespace handlers_analysis
