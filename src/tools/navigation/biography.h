// `code_biography`: the stored biography of a function, file or module,
// the narrative `cvn synthesize` wrote with its model and time, and the
// shared lookup of a function's biography by symbol name. Only reads;
// plain blocking handlers, safe from any number of threads.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

mcp::ToolResult handle_code_biography(mcp::McpServerState& state, const nlohmann::json& arguments);

// The function-level biography with a narrative of the first symbol of
// that exact name that has one, in the store's order; none otherwise (a
// Backend failure only passes the row over). The caller holds the shared
// side of the Backend lock.
std::optional<backend::BiographyRecord> find_function_biography(const backend::Backend& backend,
                                                                std::string_view name);

// The same lookup for a server: on the embedded store its candidates are
// read from the kept node list (in the store's order, as the symbol list
// gives them) instead of a list of every symbol; on the graph service as
// above. Takes the locks it needs; the caller holds none.
std::optional<backend::BiographyRecord> find_function_biography(mcp::McpServerState& state, std::string_view name);

void register_biography_tool(mcp::ToolTable& table);

}  // namespace handlers_core
