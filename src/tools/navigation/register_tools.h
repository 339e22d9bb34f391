// Plugs the handlers of the code navigation tools into the server's tool
// table. Called once at start-up, before the table is shared; the table
// must stay where it is while the server runs (the quick router reaches
// the other tools through it).
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_core {

void register_navigation_tools(mcp::ToolTable& table);

}  // namespace handlers_core
