// `code_type`: the definition of a type, interface, struct, enum, trait or
// class by name. Eight definition patterns are tried with rg in turn and the
// first block cut from a search result is shown, unless the search's
// context cut it short and the graph holds the type of that very name, which
// is then shown whole; otherwise the first type-like graph node whose name
// holds the name is shown with its source lines (or its signature alone
// when it is very large).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

// The eight patterns with the name, escaped for rg, in place.
std::vector<std::string> type_definition_patterns(std::string_view name);

// The block cut from rg's output: lines from the first match line (not a
// context line) holding "interface", "type " or "enum " until the braces
// balance (at least two lines); empty when no line qualifies.
std::vector<std::string_view> cut_definition_block(std::string_view output);

// Whether a cut block holds the whole definition: its braces balance, or,
// with none, its first line ends the alias with ";".
bool definition_block_is_whole(const std::vector<std::string_view>& block);

mcp::ToolResult handle_code_type(mcp::McpServerState& state, const nlohmann::json& arguments,
                                 mcp::RequestContext& context);

}  // namespace handlers_analysis
