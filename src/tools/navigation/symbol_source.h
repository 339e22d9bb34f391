// The symbol source tools: `code_get` (the numbered source of a symbol,
// whole or one section of it), `code_signature` (its first lines with its
// kind and place) and `code_error_context` (the code around a file and
// line, with the symbol that encloses it).
//
// Stored rows are zero-based; every line these tools show or read is the
// row's one-based display line. Files are read only inside the project
// root. Plain blocking handlers, safe from any number of threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

mcp::ToolResult handle_code_get(mcp::McpServerState& state, const nlohmann::json& arguments);
// The file of the definition code_get shows for the name and file hint;
// none when it would show none (or must wait for the start-up index).
std::optional<std::string> shown_definition_file(mcp::McpServerState& state, std::string_view name,
                                                 std::string_view file_hint);
// The class code_get's definition for the name and file hint is a member
// of, where its file defines the name more than once (a module's two
// classes' `close`): "Owner.name" picks that one alone. None for a name
// its file defines once, a name given with its owner, or no class around.
std::optional<std::string> shown_definition_owner_name(mcp::McpServerState& state, std::string_view name,
                                                       std::string_view file_hint);
mcp::ToolResult handle_code_signature(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult handle_code_error_context(mcp::McpServerState& state, const nlohmann::json& arguments);

// Numbered text without its comment and docstring lines (section "code").
std::string strip_comment_lines(std::string_view numbered);

void register_symbol_source_tools(mcp::ToolTable& table);

}  // namespace handlers_core
