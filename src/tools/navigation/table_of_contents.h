// `code_toc`: the indexed files listed like a book's table of contents —
// one line per file with its symbol count, or each file followed by its
// symbols sorted by line — paged with `offset` and `limit`.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Arguments: `path` (substring filter), `compact` (only JSON false lists
// the symbols), `offset` (default 0; negative is 0), `limit` (default 30;
// negative is no limit) and `symbol_offset` (where the first file's table
// continues). Symbols are what files define: the passes' statement nodes
// are left out of the lists and of the counts, and "Symbols" counts the
// listed files. A page ends before the server's output cap would cut it
// and names the offset (and symbol offset) that continues it. Error text
// only when the backend read fails.
mcp::ToolResult handle_code_toc(mcp::McpServerState& state, const nlohmann::json& arguments);

// The shown name of a stored path: the path relative to the project root,
// as code_files shows it (the stored "./" prefix taken off), so
// ./src/mcp/a.rs shows as src/mcp/a.rs and ./main.rs as main.rs.
std::string toc_display_name(std::string_view file_path);

}  // namespace handlers_core
