// /proc readers; see process_checks.h.
#include "mcp/process_checks.h"

#include <fstream>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "base/text.h"
#include "mcp/server_settings.h"

namespace mcp {
namespace {

// The readers below take their /proc text from here, whole and afresh on each call. Nullopt means
// the file did not open, as when the process has ended; an empty file gives an empty string.
std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

std::optional<pid_t> parse_pid(std::string_view text) {
  auto value = parse_unsigned_setting(text);
  if (!value || *value < 1 || *value > 2147483647u) return std::nullopt;
  return static_cast<pid_t>(*value);
}

// Takes the first `PPid:` line: from `PPid:\t120` the five-character label is cut, the tab trimmed
// and 120 returned.
std::optional<pid_t> parent_pid_from_status(std::string_view status) {
  while (!status.empty()) {
    size_t end = status.find('\n');
    std::string_view line = status.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > 4 && line.starts_with("PPid:")) {
      auto value = parse_unsigned_setting(base::trim(line.substr(5)));
      // Zero passes here, unlike in parse_pid: the kernel reports it for a process without a
      // visible parent, and the upward walks stop on it.
      if (!value || *value > 0xFFFFFFFFu) return std::nullopt;
      return static_cast<pid_t>(*value);
    }
    if (end == std::string_view::npos) break;
    status.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<pid_t> read_parent_pid() {
  auto status = read_whole("/proc/self/status");
  if (!status) return std::nullopt;
  return parent_pid_from_status(*status);
}

// The walk begins at this process's parent, so its own pid is not its ancestor. False also covers
// a status that could not be read and an ancestor more than 32 steps up.
bool is_ancestor_process(pid_t pid) {
  pid_t at = ::getpid();
  for (int step = 0; step < 32; ++step) {
    auto status = read_whole("/proc/" + std::to_string(at) + "/status");
    if (!status) return false;
    auto parent = parent_pid_from_status(*status);
    if (!parent) return false;
    // Compared before the stop below 2, so that pid 1 can still be found as an ancestor.
    if (*parent == pid) return true;
    if (*parent < 2) return false;
    at = *parent;
  }
  return false;
}

// `cvn\0mcp\0` gives two arguments: the closing NUL leaves nothing to read. Empty arguments are
// dropped, so an index here may be lower than in the process's own argv.
std::vector<std::string> cmdline_args(std::string_view bytes) {
  std::vector<std::string> args;
  while (!bytes.empty()) {
    size_t end = bytes.find('\0');
    std::string_view piece = bytes.substr(0, end);
    if (!piece.empty()) args.push_back(base::lossy_utf8(piece));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return args;
}

// The program may be given with its directory, as in `/usr/bin/cvn`. `mcp` and the root may stand
// anywhere, but the root must be the same text: `/a/` does not match `/a`.
bool is_project_mcp_client(const std::vector<std::string>& args, std::string_view root) {
  if (args.empty() || !args.front().ends_with("cvn")) return false;
  bool has_mcp = false, has_root = false;
  for (const auto& arg : args) {
    has_mcp = has_mcp || arg == "mcp";
    has_root = has_root || arg == root;
  }
  return has_mcp && has_root;
}

bool process_is_project_mcp_client(pid_t pid, const std::filesystem::path& root) {
  auto bytes = read_whole("/proc/" + std::to_string(pid) + "/cmdline");
  if (!bytes) return false;
  return is_project_mcp_client(cmdline_args(*bytes), root.string());
}

std::vector<pid_t> project_mcp_children(pid_t parent, const std::filesystem::path& root) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    auto pid = parse_pid(entry.path().filename().native());
    if (!pid) continue;
    auto status = read_whole("/proc/" + std::to_string(*pid) + "/status");
    // An unread parent equals no pid, and the command line is read only for real children of
    // `parent`.
    if (status && parent_pid_from_status(*status) == parent && process_is_project_mcp_client(*pid, root))
      children.push_back(*pid);
  }
  return children;
}

std::optional<std::uint64_t> process_start_ticks(pid_t pid) {
  auto stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  // The command name in parentheses may hold anything: fields are counted
  // after its closing one, from the state (the third field); the start time
  // is the twenty-second.
  auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For `42 (a) b) S 1` the rest is ` S 1`, so the first field read is the state.
  std::istringstream fields(stat->substr(close + 1));
  std::string field;
  for (int index = 3; index <= 22; ++index)
    if (!(fields >> field)) return std::nullopt;
  auto ticks = parse_unsigned_setting(field);
  if (!ticks) return std::nullopt;
  return *ticks;
}

// Climbs while the parent is a client of the same root and returns the topmost: with clients 100,
// 200 and 300 in a chain under a shell, asking for 300 gives 100. `pid` itself is not checked to
// be a client.
std::optional<SessionStart> session_start(pid_t pid, const std::filesystem::path& root) {
  auto ticks = process_start_ticks(pid);
  if (!ticks) return std::nullopt;
  SessionStart start{*ticks, pid};
  pid_t at = pid;
  for (int step = 0; step < 32; ++step) {
    auto status = read_whole("/proc/" + std::to_string(at) + "/status");
    auto parent = status ? parent_pid_from_status(*status) : std::nullopt;
    if (!parent || *parent < 2 || !process_is_project_mcp_client(*parent, root)) break;
    auto parent_ticks = process_start_ticks(*parent);
    // A parent whose start time cannot be read ends the climb, and the last complete pair of ticks
    // and pid stands.
    if (!parent_ticks) break;
    start = {*parent_ticks, *parent};
    at = *parent;
  }
  return start;
}

}  // namespace mcp
