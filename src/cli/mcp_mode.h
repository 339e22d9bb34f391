// How `cvn mcp` picks what to run: the hidden -p/--path-flag wins over the
// positional path, and the two words "self-test" and "register" select the
// self-test and the registration instead of starting the server.
#pragma once

#include <filesystem>

#include "cli/commands/server_commands.h"

namespace cli {

enum class McpMode { SelfTest, Register, Serve };

std::filesystem::path mcp_effective_path(const cmd::Mcp& command);

// Compares the whole effective path as text, letter case included: a path
// such as ./self-test is served like any other.
McpMode mcp_mode(const cmd::Mcp& command);

}  // namespace cli
