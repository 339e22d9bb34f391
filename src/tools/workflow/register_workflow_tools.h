// Registration of the workflow tools that run the project's toolchains
// and read its graph and conventions: build, lint, test, exec, profile,
// rules, patterns, the read-only query, closures and compatibility checks.
#pragma once

#include "mcp/tool_dispatcher.h"

namespace handlers_workflow {

void register_build_tools(mcp::ToolTable& table);

}  // namespace handlers_workflow
