// `code_summary`: a one-page orientation of the indexed project (scale,
// kinds, dominant file extensions, entry points, most connected symbols,
// structural patterns and the tools to use next), built from the node and
// edge lists of one call.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/graph_store.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Takes no arguments.
mcp::ToolResult handle_code_summary(mcp::McpServerState& state, const nlohmann::json& arguments);

// The summary text; the "not indexed" text when the node total is 0.
std::string render_summary(const std::vector<backend::NodeRow>& nodes, const std::vector<backend::EdgeRow>& edges,
                           const backend::GraphCounts& counts);

}  // namespace handlers_core
