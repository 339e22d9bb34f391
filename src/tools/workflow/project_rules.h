// `code_profile`, `code_rules` and `code_patterns`: the project's policy
// layers and conventions in small pieces for a coding agent.
//
// The profile is `.cvn/profile.json` as the console wrote it. The rules
// come from the pattern notes kept in the graph, else from the convention
// detector on the spot, and end with the dead-code review's status. The
// detector's findings can be stored as notes and written into
// `CLAUDE.md` (through the shared instruction-file writer: one lock per
// file, temp + rename, links only inside the project).
//
// A finding's `scope` is its group (frontend, testing, …), its `category`
// its title, its `rule` the instruction and its `linked_names` the code it
// is about; its evidence is neither shown nor stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/graph_store.h"
#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "quality/project_conventions.h"

namespace handlers_build {

// The layers whose `type` is a string equal to the text, in order.
std::vector<nlohmann::json> profile_layers(const std::vector<nlohmann::json>& layers, std::string_view type);
// The notes with a tag equal to the scope, in order.
std::vector<backend::KnowledgeRecord> rule_matches(const std::vector<backend::KnowledgeRecord>& notes,
                                                   std::string_view scope);
std::string render_scope_rules(const std::vector<patterns::ProjectPattern>& patterns, std::string_view scope);
std::string render_patterns_block(const std::vector<patterns::ProjectPattern>& patterns);

mcp::ToolResult code_profile(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult code_rules(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult code_patterns(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context);

}  // namespace handlers_build
