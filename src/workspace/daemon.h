// The per-project daemon (`cvn daemon _serve`): takes the project's lock,
// binds its socket at once (a launcher arriving during start-up work then
// finds it instead of starting a second daemon), writes its pid and health
// files and serves one session per connection until the idle watchdog ends
// it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "workspace/session_server.h"

namespace workspace {

struct DaemonOptions {
  std::filesystem::path root;  // canonical project root
  bool no_watch = false;
  std::string version;
  // Makes the session server of each connection.
  std::function<std::unique_ptr<SessionServer>(DaemonActivity&)> make_session;
};

// CV_DAEMON_IDLE_TIMEOUT in seconds: 900 when unset or not a number, 0 off.
std::uint64_t idle_timeout_seconds();

// Runs the daemon; returns only on an error or when another daemon holds
// the lock (success). The idle shut-down ends the process with status 0.
base::Status run_daemon(const DaemonOptions& options);

// A process other than us named in `.cvn/cvn.pid`, or any cvn mcp process
// of the project, is alive.
bool live_client_attached(const std::filesystem::path& root);

}  // namespace workspace
