// What a bare `cvn` shows: a short orientation over the common commands and
// whether the current folder is already wired for the agent client.
#pragma once

#include <filesystem>
#include <string>

namespace main {

// The overview text, as printed (ends with a line feed).
std::string usage_text();
void print_usage();

// True when <dir>/.mcp.json is readable UTF-8 text containing "corvane"
// with its double quotes. The file is deliberately not parsed as JSON.
bool mcp_json_has_server(const std::filesystem::path& dir);

// The project status lines for `dir` (ends with a line feed).
std::string project_status_text(const std::filesystem::path& dir);

}  // namespace main
