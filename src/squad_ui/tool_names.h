// What the dashboard reads from the tool names in an agent's event stream:
// the tool's family, whether it is one of our own tools, and two small text
// routines (a branch-safe slug, the first meaningful line).
#pragma once

#include <string>
#include <string_view>

namespace squad_tui {

// "files", "shell", "corvane", an MCP server's name, or "tool".
std::string tool_category(std::string_view name);
bool is_own_tool(std::string_view name);
// ASCII letters, digits, "-", ".", "/", "_" kept, white space made "-",
// the rest dropped; no "-", "." or "/" at either end.
std::string slug(std::string_view text);
// The first line that is not empty after trimming, trimmed; "" when none.
std::string first_line(std::string_view text);

}  // namespace squad_tui
