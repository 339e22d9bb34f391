// What serves MCP sessions for the launcher and the daemon. This layer only
// moves bytes and processes; the MCP core behind these interfaces is
// plugged in where the program starts (the dispatch layer), because this
// layer cannot see it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/error.h"

namespace workspace {

// Serves one session on a pair of descriptors until its input ends; the
// caller owns and closes both. The in-process server of the launcher runs
// on standard input and output and may end the process itself.
class SessionServer {
 public:
  virtual ~SessionServer() = default;
  virtual base::Status serve(int in_fd, int out_fd) = 0;
};

// The cells the daemon's idle watchdog and heartbeat share with the
// sessions. They belong to the served MCP server's state (which outlives
// the daemon's use of them); the daemon reads them, marks the watchdog's
// start and sets the quiesce flag, and the sessions do the rest.
struct DaemonActivity {
  std::atomic<std::uint64_t>& requests_in_progress;
  std::atomic<std::uint64_t>& last_activity;  // Unix seconds; 0 = none yet
  std::atomic<bool>& quiesced;
  std::atomic<std::int64_t>& last_tool_call;  // Unix seconds; 0 = none yet
};

// The project's server as the daemon runs it: the shared cells and one
// session per accepted connection (called on that connection's thread).
struct DaemonServer {
  DaemonActivity activity;
  std::function<std::unique_ptr<SessionServer>()> make_session;
  // Run by the idle shut-down just before the process ends, which runs no
  // destructors: what the server leaves beside the graph for others (the
  // record of its writes) must not outlive it. Empty: nothing to do.
  std::function<void()> before_idle_exit;
};

}  // namespace workspace
