// The thirteen plan tools: an agent splits a change into sub-plans, each
// with its own claimed files, git branch and worktree beside the project,
// runs coding agents in them, follows them and merges their work back.
//
// Every read-modify-write of a plan goes through `plan::modify_plan`, under
// the plan store's lock, so that the dispatch waiter and other servers of
// the same project never lose each other's change. Every tool but
// `code_plan_status` and `code_plan_wait` refuses to run while the graph
// points at another project (`mcp::destructive_tool_guard`): its writes
// would land in the server's own root, not the project the agent sees.
#pragma once

#include <chrono>
#include <expected>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_plan {

using mcp::McpServerState;
using mcp::RequestContext;
using mcp::ToolResult;

ToolResult code_plan(McpServerState& state, const nlohmann::json& arguments);
ToolResult code_plan_update(McpServerState& state, const nlohmann::json& arguments);

ToolResult code_plan_status(McpServerState& state, const nlohmann::json& arguments);
ToolResult code_plan_claim(McpServerState& state, const nlohmann::json& arguments);
ToolResult code_plan_complete(McpServerState& state, const nlohmann::json& arguments);
ToolResult code_plan_set_status(McpServerState& state, const nlohmann::json& arguments);

ToolResult code_plan_dispatch(McpServerState& state, const nlohmann::json& arguments);
ToolResult code_plan_reconcile(McpServerState& state, const nlohmann::json& arguments);
// Polls until the selected sub-plans are terminal or the time-out passes;
// never waits past the request's own deadline.
ToolResult code_plan_wait(McpServerState& state, const nlohmann::json& arguments, RequestContext& context);

ToolResult code_plan_merge(McpServerState& state, const nlohmann::json& arguments);
ToolResult code_plan_dry_merge(McpServerState& state, const nlohmann::json& arguments);
ToolResult code_plan_delete(McpServerState& state, const nlohmann::json& arguments);
ToolResult code_plan_archive(McpServerState& state, const nlohmann::json& arguments);

// The seconds `code_plan_wait` waits for these arguments: `timeout_secs`
// (default 300) bounded to 0..600.
double plan_wait_timeout(const nlohmann::json& arguments);

// How long a waiting `code_plan_dispatch` waits for its agent: `timeout_secs`
// (a positive number, at most a day), else the setting
// CV_PLAN_DISPATCH_TIMEOUT_SECS, else 30 minutes. A `timeout_secs` that is
// not a positive number is refused with the text.
std::expected<std::chrono::milliseconds, std::string> plan_dispatch_wait_limit(const nlohmann::json& arguments);

}  // namespace handlers_plan
