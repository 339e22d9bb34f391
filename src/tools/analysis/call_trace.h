// `code_trace`: the call chain fanning out from one function, level by
// level, down through its callees or up through its callers. The walk goes
// from node to node along the stored call edges, so two functions of one
// name are two functions, each shown where it is defined; only the start
// and the nodes a level reaches are read, never the whole node list unless
// the name is found only inside other names.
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

// For each function of a level, in order, the nodes it calls (down) or
// that call it (up); a failed look-up gives none.
using NeighbourLookup =
    std::function<std::vector<std::vector<backend::NodeRow>>(const std::vector<backend::NodeRow>& level)>;

// The node to trace from among `nodes`, in their order: the first non-FILE
// node named exactly so, else the first whose name ends with "::" and the
// text, else the first whose name holds it; none when no node does.
const backend::NodeRow* trace_start(const std::vector<backend::NodeRow>& nodes, std::string_view name);

// The trace text from `start`, or the "Function '{}' not found" error text
// for none. `up` selects callers; `depth` is the deepest level printed.
mcp::ToolResult render_call_trace(const backend::NodeRow* start, std::string_view name, bool up, std::uint64_t depth,
                                  const NeighbourLookup& neighbours);

mcp::ToolResult handle_code_trace(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& context);

}  // namespace handlers_analysis
