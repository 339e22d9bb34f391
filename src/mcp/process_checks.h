// Questions about other processes, read from /proc: this process's parent
// and ancestors, a process's command line, and whether a process is a cvn
// MCP client of a given project.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace mcp {

// The "PPid:" value of a /proc/<pid>/status text.
std::optional<pid_t> parent_pid_from_status(std::string_view status);
std::optional<pid_t> read_parent_pid();
// True when `pid` is this process's parent or a further ancestor (32 steps at most).
bool is_ancestor_process(pid_t pid);

// The arguments of a /proc/<pid>/cmdline file: split at NUL, empty pieces dropped.
std::vector<std::string> cmdline_args(std::string_view bytes);
// First argument ends with "cvn", some argument is "mcp", some is the root.
bool is_project_mcp_client(const std::vector<std::string>& args, std::string_view root);
bool process_is_project_mcp_client(pid_t pid, const std::filesystem::path& root);

// An optional "+" and decimal digits, 1 to 2147483647.
std::optional<pid_t> parse_pid(std::string_view text);

}  // namespace mcp
