// `code_memory`: the agent's memory across sessions. Local by default (the
// project's namespace in the local memory store); the cloud memory service
// when the caller or `CV_MEMOS_PREFER` asks for it, or for the actions only
// the cloud has (conversation, tasks, knowledge bases).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace handlers_memory {

enum class MemoryRoute { Local, Cloud };

// Where an action goes; the refusal text for a knowledge-base action
// without cloud memory.
std::expected<MemoryRoute, std::string> route_memory_action(std::string_view action, bool cloud_argument,
                                                            bool cloud_is_available);

mcp::ToolResult code_memory(mcp::McpServerState& state, const nlohmann::json& arguments,
                            mcp::RequestContext& context);

// "{name} (id:{id}, {size:.2}MB, {status})" for one uploaded file.
std::string kb_file_summary(const nlohmann::json& file);

}  // namespace handlers_memory
