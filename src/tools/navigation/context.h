// `code_context`: several views of one symbol in one call. It runs
// `code_get`, `code_callers` and `code_callees` with its own arguments and
// glues their texts under fixed headings, then adds the knowledge notes,
// the insights and the stored biography of the name. Compact mode shows the
// symbol's signature instead of its code.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Arguments `name` (required) and `compact` (boolean); every other key is
// passed on to the composed tools (`file`, `include_external`, `section`,
// `verbose`).
mcp::ToolResult handle_code_context(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_core
