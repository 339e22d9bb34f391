// `code_config`: reads and edits the agent instruction file `CLAUDE.md`, the
// project's or the user's global one, and posts a change note of every edit
// to the cloud memory when it is configured.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_memory {

mcp::ToolResult code_config(mcp::McpServerState& state, const nlohmann::json& arguments);

// Posts the note as a tagged message; true only when the service took it.
bool post_config_change(mcp::McpServerState& state, std::string_view note);

}  // namespace handlers_memory
