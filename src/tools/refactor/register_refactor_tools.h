// Plugs the handlers of the refactoring tools (edit batches, history and
// revert, rename, safe move, call-site scan, edit check and the flow views)
// into the server's tool table. Called once at start-up, beside the
// navigation tools, before the table is shared.
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_refactor {

void register_refactor_tools(mcp::ToolTable& table);

}  // namespace handlers_refactor
