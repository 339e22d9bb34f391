// Plugs the handlers of the code navigation tools into the server's tool
// table. Called once at start-up, before the table is shared.
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_core {

void register_navigation_tools(mcp::ToolTable& table);

}  // namespace handlers_core
