/*
 * Resolves one effective path for the mcp command, then compares its text with two reserved words
 * to choose the mode.
 */
#include "cli/mcp_mode.h"

namespace cli {

std::filesystem::path mcp_effective_path(const cmd::Mcp& command) {
  return command.path_flag ? *command.path_flag : command.path;
}

McpMode mcp_mode(const cmd::Mcp& command) {
  const std::string text = mcp_effective_path(command).string();
  if (text == "self-test") return McpMode::SelfTest;
  if (text == "register") return McpMode::Register;
  return McpMode::Serve;
}

}  // namespace cli
