// `code_trace`: the call chain fanning out from one function, level by
// level, down through its callees or up through its callers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

// The names a function calls (down) or is called by (up); a failed
// look-up gives none.
using NeighbourLookup = std::function<std::vector<std::string>(const std::string& name)>;

// The trace text, or the "Function '{}' not found" error text. `up`
// selects callers; `depth` is the deepest level printed.
mcp::ToolResult render_call_trace(const std::vector<backend::NodeRow>& nodes, std::string_view name, bool up,
                                  std::uint64_t depth, const NeighbourLookup& neighbours);

mcp::ToolResult handle_code_trace(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& context);

}  // namespace handlers_analysis
