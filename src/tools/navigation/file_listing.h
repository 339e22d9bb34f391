// `code_files`: the indexed project's files. The fast listing (the
// default) pages through the structure cache's file records without a node
// query; the graph listing shows the FILE nodes of the graph with the
// number of functions and classes each holds.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Arguments: `path` (substring filter on stored paths), `language` (fast
// listing; compared lower-cased), `fast` (only JSON false selects the
// graph listing), `offset` (0; negative is 0) and `limit` (50; negative is
// no limit) of the fast listing, whose page ends before the output cap
// would cut it and names the offset that continues it. An empty cache (a
// server's first moments) lists the graph's files in the same form, each
// indexed, when the graph knows files. Error text only when a read of the
// graph's nodes fails.
mcp::ToolResult handle_code_files(mcp::McpServerState& state, const nlohmann::json& arguments);

// A stored path as shown: the start-up root's text taken off when the path
// begins with it (a plain text prefix), then every leading "/", then the
// stored form's "./" prefix.
std::string files_display_path(std::string_view stored, const std::filesystem::path& root);

}  // namespace handlers_core
