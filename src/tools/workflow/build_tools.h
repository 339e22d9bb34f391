// `code_build`, `code_lint`, `code_test` and `code_exec`: the project's own
// toolchain run in its root, answered as a short report for an agent
// instead of raw output (diagnostics tied to graph symbols, the impact of
// broken code, the failed tests and where they panicked, output tails).
//
// Each is a writing tool: the destructive-tool guard answers first. Every
// child runs under the tool call's request (see toolchain_runs.h); the
// limits registered with the handlers cover the chained children plus
// 10 s, so a report always arrives before the request is abandoned.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_build {

mcp::ToolResult code_build(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult code_lint(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult code_test(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult code_exec(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);

// The seconds `code_exec` gives its command: a positive `timeout` rounded
// up and capped at 120, else 60.
int exec_timeout_seconds(const nlohmann::json& arguments);

// The four tools with their request limits.
void register_toolchain_tools(mcp::ToolTable& table);

}  // namespace handlers_build
