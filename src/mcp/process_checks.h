// Questions about other processes, read from /proc: this process's parent
// and ancestors, a process's command line, and whether a process is a cvn
// MCP client of a given project.
#pragma once

#include <compare>
#include <cstdint>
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

// The children of `parent` that are cvn MCP processes of `root` (a
// launcher's supervised server).
std::vector<pid_t> project_mcp_children(pid_t parent, const std::filesystem::path& root);

// When a process started, in clock ticks since boot (/proc/<pid>/stat).
std::optional<std::uint64_t> process_start_ticks(pid_t pid);

// When the MCP session that `pid` serves began: the start of the oldest
// process in the unbroken line of this project's cvn MCP processes that
// leads to it (its launcher, for a supervised server), with that process's
// id to break ties. Two servers started together thus agree which of them
// is the older: the newer replaces the older, never both each other.
struct SessionStart {
  std::uint64_t ticks = 0;
  pid_t pid = 0;
  auto operator<=>(const SessionStart&) const = default;
};
std::optional<SessionStart> session_start(pid_t pid, const std::filesystem::path& root);

// An optional "+" and decimal digits, 1 to 2147483647.
std::optional<pid_t> parse_pid(std::string_view text);

}  // namespace mcp
