// Plugs the handlers of the source, schema and history tools (git change
// tools, routes, schema, environment variables, documents) into the
// server's tool table. Called once at start-up, before the table is shared.
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_source {

void register_source_tools(mcp::ToolTable& table);

}  // namespace handlers_source
