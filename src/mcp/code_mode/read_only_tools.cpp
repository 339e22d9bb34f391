// Membership tests over the tool policy tables.
#include "mcp/code_mode/read_only_tools.h"

#include <algorithm>

namespace tool_policy {

bool is_read_only(std::string_view tool) {
  return std::ranges::find(READ_ONLY_TOOLS, tool) != READ_ONLY_TOOLS.end();
}

bool runs_project_commands(std::string_view tool) {
  return std::ranges::find(PROJECT_COMMAND_TOOLS, tool) != PROJECT_COMMAND_TOOLS.end();
}

}  // namespace tool_policy
