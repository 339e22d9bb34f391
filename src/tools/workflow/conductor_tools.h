// The conductor's coordination services for an agent working in one git
// worktree among several: an advisory claim on a symbol, the semantic
// conflict check against the other worktrees and between two refs, a
// grounded plan for a feature and a ranked list of where it belongs. The
// conductor operations open what they need themselves; no tool here takes
// the server's graph lock.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_conductor {

mcp::ToolResult code_claim_symbol(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult code_worktree_conflicts(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult conductor_ci(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult conductor_plan(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult conductor_suggest(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_conductor
