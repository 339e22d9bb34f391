// `code_context`: several views of one symbol in one call. It runs
// `code_get`, `code_callers` and `code_callees` with its own arguments and
// glues their texts under fixed headings, then adds the knowledge notes,
// the insights and the stored biography of the name. Compact mode shows the
// symbol's signature instead of its code.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Arguments `name` (required) and `compact` (boolean); every other key is
// passed on to the composed tools (`file`, `include_external`, `section`,
// `verbose`).
mcp::ToolResult handle_code_context(mcp::McpServerState& state, const nlohmann::json& arguments);
// The same, served for a request: its callers part names where a function
// no call reaches is used as a value (see handle_code_callers_served).
mcp::ToolResult handle_code_context_served(mcp::McpServerState& state, const nlohmann::json& arguments,
                                           const mcp::RequestContext& context);

}  // namespace handlers_core
