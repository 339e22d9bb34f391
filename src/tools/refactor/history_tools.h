// `code_history` (the operation log newest first, or one operation's
// snapshot manifest) and `code_revert` (every file of one operation put
// back from its snapshot, logged as a "revert" operation of its own, with a
// snapshot of the files as the revert found them, so it can be reverted).
//
// A revert holds the project's WriterLock from loading the manifest to its
// history line; every manifest path is confined to the project root and
// every object checked before the first file is written.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_refactor {

mcp::ToolResult handle_code_history(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult handle_code_revert(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_refactor
