// Plugs the handlers of the analysis tools (impact, call traces, ...) into
// the server's tool table. Called once at start-up, before the table is
// shared; names not built yet keep their not-built answer.
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

void register_analysis_tools(mcp::ToolTable& table);

}  // namespace handlers_analysis
