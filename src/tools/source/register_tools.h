// Plugs the handlers of the source, schema and history tools (git change
// tools, routes, schema, environment variables, documents) into the
// server's tool table. Called once at start-up, before the table is shared.
#pragma once

#include "mcp/tool_dispatcher.h"
#include "tools/source/smart_tools.h"

namespace handlers_source {

// `memory` reaches the memory-service client for the question tools;
// without it they answer with the gathered text alone.
void register_source_tools(mcp::ToolTable& table, handlers_smart::MemoryDigestServices memory = {});

}  // namespace handlers_source
