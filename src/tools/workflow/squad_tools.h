// The squad tools: an agent of a squad talks to its teammates and the
// human, looks at the squad, and, when the operator allows it, starts a
// squad or adds a member. Each agent's server is rooted at its own git
// worktree; the squad's files live in the main repository's `.conductor`,
// found through the roster entry that names the worktree.
//
// Three tools run this program's own `cvn squad` subcommands as children,
// bounded by the request's limit; the others use the squad's files.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_conductor {

// On when CV_SQUAD_MCP, trimmed, is "1", or "true"/"yes" in any case.
bool squad_mcp_enabled();

// `cvn squad <words…>` in the project root under the request's limit: its
// trimmed standard output (or error when the output is blank), or
// "squad command failed: …" on an unsuccessful exit or a time-out.
mcp::ToolResult run_squad_cli(const std::filesystem::path& root, const std::vector<std::string>& words,
                              const mcp::RequestContext& context);

// "1".."6" or "auto" from the `agents` argument of `squad_launch`.
std::string squad_agent_count(const nlohmann::json& arguments);

mcp::ToolResult squad_status(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult squad_launch(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult squad_add_member(mcp::McpServerState& state, const nlohmann::json& arguments,
                                 mcp::RequestContext& context);

mcp::ToolResult squad_say(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult squad_members(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult squad_skill(mcp::McpServerState& state, const nlohmann::json& arguments);
// The overlapping files of the squad's agents, reported without pausing anyone.
mcp::ToolResult squad_conflicts(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_conductor
