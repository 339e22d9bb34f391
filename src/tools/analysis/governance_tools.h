// `code_owners` and `code_policy`: who owns a file (CODEOWNERS, else the
// last git author) or the whole repository, and what the repository's
// policy says about a path. Both read their file afresh on every call; the
// cached readers belong to the index passes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/codeowners/codeowners.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

// "git log -1 --format=%an -- {path}" in the root: the trimmed author, or
// none when git cannot start, fails or prints only white space.
std::optional<std::string> git_last_author(const mcp::RequestContext& context, const std::filesystem::path& root,
                                           std::string_view path);

// The summary of ownership over the distinct, sorted source files.
std::string render_owner_summary(std::string_view source, const std::vector<codeowners::CodeownersRule>& rules,
                                 const std::vector<std::string>& files);

mcp::ToolResult handle_code_owners(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   mcp::RequestContext& context);
mcp::ToolResult handle_code_policy(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   mcp::RequestContext& context);

}  // namespace handlers_analysis
