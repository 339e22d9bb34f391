// `code_checkpoint`: a compact summary of the MCP session saved before the
// user clears the agent's context and read back afterwards, and how full
// the session is against its token thresholds. The automatic checkpoint of
// the tool-call pipeline saves through this tool too.
#pragma once

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_memory {

// The pressure level of a session ("low", "moderate", …).
std::string_view checkpoint_level(std::uint64_t tokens, std::uint64_t warn, std::uint64_t block);

// The summary of the session's call log.
std::string checkpoint_summary(std::uint64_t calls, std::uint64_t tokens, const mcp::ToolCallLog& log);

mcp::ToolResult code_checkpoint(mcp::McpServerState& state, const nlohmann::json& arguments,
                                mcp::RequestContext& context);

}  // namespace handlers_memory
