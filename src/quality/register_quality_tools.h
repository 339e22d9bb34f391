// Plugs the handlers of the quality tools (dead code, cycles, duplicates,
// test mentions and coverage, annotations, the dead-code review and the
// pattern tools) into the server's tool table. Called once at start-up,
// beside the other families, before the table is shared.
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_quality {

void register_quality_tools(mcp::ToolTable& table);

}  // namespace handlers_quality
