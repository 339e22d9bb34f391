// The per-project daemon (`cvn daemon _serve`): takes the project's lock,
// prepares the project's server, binds its socket (before any long work,
// so a launcher arriving meanwhile finds it instead of starting a second
// daemon), writes its pid and health files and serves one session per
// connection until the idle watchdog ends it.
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
  // Runs once the lock is held, before the socket is bound; an error ends
  // the daemon. Keep it short: launchers wait 2 s for the socket, so long
  // work (indexing) belongs on a background thread of the server.
  std::function<base::Result<DaemonServer>()> start_server;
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
