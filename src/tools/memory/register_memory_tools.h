// Plugs the memory tools (`code_memory`, `code_config`, `code_knowledge`,
// `code_checkpoint`) and the three prompt tools into the server's tool
// table. Called once at start-up; the table must stay where it is while
// the server runs (the prompt tools reach the navigation tools through it).
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_memory {

void register_memory_tools(mcp::ToolTable& table);

}  // namespace handlers_memory
