// Plugs the plan, conductor, squad, note and deliberation tools into the
// server's tool table. Called once at start-up.
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_workflow {

void register_plan_tools(mcp::ToolTable& table);

}  // namespace handlers_workflow
