// The two texts that describe code mode to agents: the `cvn_run` tool
// description (tools/list) and the TypeScript declarations served as the
// resource corvane://types/api.d.ts. Both come from the wrapper table and
// leave out the wrappers of tools that run project-defined commands, which
// scripts may not call.
#pragma once

#include <string>

namespace mcp {

// Lines joined by line feeds, no line feed after the last.
std::string build_cvn_run_description();

// Every line ends with a line feed.
std::string build_code_mode_declarations();

}  // namespace mcp
