// The five change tools over git: the history of one function, the review
// plan of a branch, the changed symbols with their callers, the semantic
// diff and the breaking-change report. Each handler reads its arguments,
// runs the checks of git_runner.h and answers success or error text.
//
// Handlers are blocking functions run on the server's worker threads;
// git and rg run outside the Backend lock, which is taken only around the
// node-list and caller queries.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_git {

mcp::ToolResult handle_code_changelog(mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext& context);
mcp::ToolResult handle_code_diff_plan(mcp::McpServerState& state, const nlohmann::json& arguments,
                                      mcp::RequestContext& context);
mcp::ToolResult handle_code_diff_context(mcp::McpServerState& state, const nlohmann::json& arguments,
                                         mcp::RequestContext& context);
mcp::ToolResult handle_code_semantic_diff(mcp::McpServerState& state, const nlohmann::json& arguments,
                                          mcp::RequestContext& context);
mcp::ToolResult handle_code_breaking_changes(mcp::McpServerState& state, const nlohmann::json& arguments,
                                             mcp::RequestContext& context);

// The Markdown history of `git log -p --format=%h|%an|%ar|%s` output.
std::string format_changelog(std::string_view output, std::string_view name, std::string_view file);

}  // namespace handlers_git
