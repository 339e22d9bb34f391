// `code_callers`: who calls a function, answered from the call-graph
// snapshot, or from one graph query when the snapshot knows no caller. The
// function itself, callers in its own file and callers in test files are
// left out and counted, so the list shows the callers worth reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/graph_store.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Arguments `name` (required) and `file` (hint).
mcp::ToolResult handle_code_callers(mcp::McpServerState& state, const nlohmann::json& arguments);

// The answer text for the gathered sites of `name`.
std::string render_callers(std::string_view name, const std::vector<backend::CallSite>& sites,
                           std::string_view definition_file);

}  // namespace handlers_core
