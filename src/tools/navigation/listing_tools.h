// Registration of the project listing tools: code_structure, code_map,
// code_toc, code_files, code_projects and code_switch_project.
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_core {

void register_listing_tools(mcp::ToolTable& table);

}  // namespace handlers_core
