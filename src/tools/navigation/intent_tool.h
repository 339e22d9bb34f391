// `intent_classify`: the intent classifier's choice of tool for a prompt,
// as compact JSON text, or "null" when no template matches. Takes no lock
// and touches no graph; safe from any number of threads.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_core {

mcp::ToolResult handle_intent_classify(const nlohmann::json& arguments);

void register_intent_tool(mcp::ToolTable& table);

}  // namespace handlers_core
