// `code_imports`: the files that import a module or export. On the
// embedded store the graph's IMPORTS edges answer; when they give nothing
// (or on the graph service) the import-like lines of the source are
// searched with rg, or grep where rg cannot start. The name is searched
// literally: it is escaped for each program's dialect. A name that is the
// path of a project file asks for the files whose imports lead to that file
// (file_importers.h), which no import text spells as that path.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_analysis {

// A path with its leading empty and "." parts dropped ("./src/a.ts" →
// "src/a.ts"); the path itself when nothing remains.
std::string import_display_path(std::string_view path);

mcp::ToolResult handle_code_imports(mcp::McpServerState& state, const nlohmann::json& arguments,
                                    mcp::RequestContext& context);

}  // namespace handlers_analysis
