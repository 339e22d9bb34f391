// The deliberation tools: an agent thinks a task through from several
// expert perspectives. `deliberation_start` opens a session (the engine
// picks the experts), `deliberation_opinion` hands in one expert's view,
// `deliberation_status` and `deliberation_result` read where it stands.
//
// The engine is the server's, in its `deliberation` slot. Each session is
// also kept in `.cvn/deliberation/<id>.json`, so a restarted server picks
// it up again; a session read from its file never replaces the one in
// memory, and the saves of one session are taken in turn, each from a copy
// made in its turn, so an older copy never lands after a newer one.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent/expert_role.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_deliberation {

// The role an expert name stands for, compared lower-cased and whole
// ("DB" → database, "tester" → testing); no name selects the domain role.
std::optional<agent::ExpertRole> parse_expert_role(std::string_view name);

mcp::ToolResult deliberation_start(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult deliberation_opinion(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult deliberation_status(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult deliberation_result(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_deliberation
