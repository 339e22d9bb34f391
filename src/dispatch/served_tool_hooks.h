// The pipeline hooks and the code-mode services a served MCP session gets,
// whatever carries it (standard input and output, or a daemon connection):
// the script tool `cvn_run` over the session's tool table, and the API
// declarations served as the code-mode types resource.
#pragma once

#include <functional>
#include <string>

#include "mcp/tool_call.h"
#include "mcp/tool_dispatcher.h"

namespace dispatch {

// The table must outlive the hooks.
mcp::ToolCallHooks served_tool_call_hooks(const mcp::ToolTable& tools);

// The text of the resource corvane://types/api.d.ts.
std::function<std::string()> served_api_declarations();

}  // namespace dispatch
