// The session graph's trail of the agent through the code: after every
// dispatched tool call, the entity the call was about becomes a node, linked
// by "THEN" to the previous call's entity. And the cores of the workflow
// tools `remember` and `note` over the same graph.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"

namespace handlers_memory {

// False when CV_SESSION_CAPTURE is exactly "0", "off" or "false".
bool session_capture_enabled();
bool is_capture_excluded(std::string_view tool);
// The first usable entity argument, trimmed, at most 80 characters.
std::optional<std::string> capture_entity(const nlohmann::json& arguments);

// Never fails visibly.
// `connection`: the client connection the call came on (RequestContext),
// whose graph takes the entity, after its own previous capture.
void capture_tool_call(mcp::McpServerState& state, std::string_view tool, const nlohmann::json& arguments,
                       std::uint64_t connection = 0);

// Each over the graph of the client connection `connection`.
std::expected<std::string, std::string> session_remember(mcp::McpServerState& state, const std::string& query,
                                                         std::size_t limit, std::uint64_t connection = 0);
std::expected<std::string, std::string> session_dump(mcp::McpServerState& state, std::uint64_t now, std::size_t limit,
                                                     std::uint64_t connection = 0);
// `id_given` false: `id` was derived from the text, and a note of another
// text already under it keeps it (SessionMemory::note_id_for).
std::expected<std::string, std::string> session_note(mcp::McpServerState& state, const std::string& id,
                                                     const std::string& kind, const std::string& text,
                                                     std::int64_t ts, const nlohmann::json& links,
                                                     bool id_given = true, std::uint64_t connection = 0);

}  // namespace handlers_memory
