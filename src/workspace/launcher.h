// `cvn mcp`: finds or starts the project's daemon and relays to it; when no
// daemon can be used, serves in this process or supervises a child server.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "workspace/session_server.h"

namespace workspace {

struct LaunchOptions {
  std::filesystem::path project;
  bool no_watch = false;
  bool supervised = false;
  std::optional<std::string> compress;  // --compress as given; none: not given
  // The cvn executable for the daemon and the supervised child; empty: the
  // running executable.
  std::filesystem::path program;
  // The in-process server (supervised child, or CV_NO_SUPERVISE=1).
  std::function<std::unique_ptr<SessionServer>()> make_in_process_server;
};

base::Status mcp_supervisor(const LaunchOptions& options);

// Removes a dead daemon's socket (only while holding the project's lock, so
// a daemon between taking its lock and binding keeps its socket). The lock
// file is never deleted. A message when a stale file cannot be removed.
std::optional<std::string> clear_stale_daemon_socket(const std::filesystem::path& root);

// The running executable's path.
base::Result<std::filesystem::path> current_executable();

// Starts `program daemon _serve -p root [--no-watch]` detached in a new
// session: standard input and output on the null device, standard error
// appended to `.cvn/daemon.log`. Not waited for; its pid is the result.
base::Result<pid_t> spawn_daemon(const std::filesystem::path& program, const std::filesystem::path& root,
                                 bool no_watch);

// Polls the socket 20 times at 100 ms intervals.
bool wait_for_socket(const std::filesystem::path& socket);

// How a daemon just spawned fared within the socket poll: serving, gone
// (a bad configuration, a duplicate that found the lock held), or still
// on its way.
enum class DaemonStart { listening, exited, starting };
DaemonStart wait_for_daemon(const std::filesystem::path& root, pid_t daemon_pid);

}  // namespace workspace
