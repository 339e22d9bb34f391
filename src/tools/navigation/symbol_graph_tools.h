// Registration of the tools that read who calls whom and how the project's
// graph is shaped: callers, callees, context, related code, summary, hot
// spots and overview.
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_core {

void register_symbol_graph_tools(mcp::ToolTable& table);

}  // namespace handlers_core
