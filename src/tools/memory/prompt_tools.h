// The prompt tools `code_prompt_components`, `code_prompt_component` and
// `code_prompt_pipeline`, and the slot filler they share with
// `cvn prompt run`.
//
// The filler fills each slot by calling the matching tool's handler through
// the tool table (no compression, output cap or capture of its own), one
// lookup at a time in a fixed slot order, and only for slots the text holds.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"
#include "tools/memory/prompt_catalogue.h"

namespace handlers_prompt {

// The tool-use callout, then the template with every slot filled. Never fails:
// a lookup's error text lands in its slot as "(could not resolve: …)".
std::string fill_component_slots(const mcp::ToolTable& tools, mcp::McpServerState& state,
                                 mcp::RequestContext& context, const PromptComponent& component,
                                 std::string_view target, std::string_view previous_step);

// "$args.<key>" and "$steps.<name>" strings replaced, recursively.
nlohmann::json resolve_step_inputs(const nlohmann::json& inputs, const nlohmann::json& args,
                                   const std::map<std::string, std::string, std::less<>>& saved);

std::string code_prompt_components();
mcp::ToolResult code_prompt_component(const mcp::ToolTable& tools, mcp::McpServerState& state,
                                      const nlohmann::json& arguments, mcp::RequestContext& context);
mcp::ToolResult code_prompt_pipeline(const mcp::ToolTable& tools, mcp::McpServerState& state,
                                     const nlohmann::json& arguments, mcp::RequestContext& context);

// The table must stay where it is while the server runs.
void register_prompt_tools(mcp::ToolTable& table);

}  // namespace handlers_prompt
