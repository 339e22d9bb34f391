// `intent_classify`: the intent classifier's choice of tool for a prompt,
// as compact JSON text, or "null" when no template matches. Takes no lock
// and touches no graph; safe from any number of threads.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// With `names_symbol`, a name the prompt captures gives way to a later word
// that names a symbol of the graph.
mcp::ToolResult handle_intent_classify(const nlohmann::json& arguments,
                                       const std::function<bool(std::string_view)>& names_symbol = nullptr);

void register_intent_tool(mcp::ToolTable& table);

}  // namespace handlers_core
