#include "dispatch/daemon_command.h"

#include <chrono>
#include <thread>

#include <signal.h>

#include "base/canonical_path.h"
#include "base/output.h"
#include "base/state_files.h"
#include "cli/args.h"
#include "cli/user_env_file.h"
#include "dispatch/daemon_sessions.h"
#include "dispatch/value_rules.h"
#include "workspace/daemon.h"
#include "workspace/daemon_files.h"
#include "workspace/daemon_health.h"
#include "workspace/launcher.h"
#include "workspace/process_signals.h"
#include "workspace/project_registry.h"

namespace dispatch {
namespace {

namespace daemon = workspace::daemon;

constexpr auto kStopWait = std::chrono::seconds(5);

base::Status start(const std::filesystem::path& root, bool no_watch) {
  auto socket = daemon::socket_path(root);
  if (daemon::socket_alive(socket)) {
    base::eprint("Daemon already running ({})\n", socket.string());
    return {};
  }
  auto program = workspace::current_executable();
  if (!program) return base::fail(program.error());
  if (auto started = workspace::spawn_daemon(*program, root, no_watch); !started) return started;
  auto log = base::state_folder(root) / "daemon.log";
  if (workspace::wait_for_socket(socket)) {
    base::eprint("Daemon started ({})\nLog: {}\n", socket.string(), log.string());
  } else {
    base::eprint("Daemon may still be starting — check {}\n", log.string());
  }
  return {};
}

// Signals only a process that is this project's cvn daemon, waits for it
// with a bound, and removes the files once it is gone: deleting them first
// would let a new daemon start beside the one still running.
base::Status stop(const std::filesystem::path& root) {
  auto pid_file = daemon::pid_path(root);
  auto pid = workspace::read_pid_file(pid_file);
  if (!pid) {
    base::eprint("No daemon found for {}\n", root.string());
    return {};
  }
  auto clear_files = [&] {
    std::error_code ignored;
    std::filesystem::remove(pid_file, ignored);
    // A child the daemon had just forked may hold the listening socket for a
    // moment after the daemon itself is gone; give it that moment, and keep
    // the socket only when something really goes on serving it.
    auto socket = daemon::socket_path(root);
    for (int attempt = 0; attempt < 20 && daemon::socket_alive(socket); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!daemon::socket_alive(socket)) std::filesystem::remove(socket, ignored);
  };
  if (!workspace::process_exists(*pid) || !workspace::is_cvn_process_of(*pid, root)) {
    base::eprint("No daemon found for {} (removed stale pid file naming {})\n", root.string(), *pid);
    clear_files();
    return {};
  }
  base::eprint("Stopping daemon (pid {})\n", *pid);
  ::kill(*pid, SIGTERM);
  if (!workspace::wait_until_gone(*pid, kStopWait)) {
    base::eprint("Daemon (pid {}) did not stop within {}s; its files stay in place\n", *pid, kStopWait.count());
    return {};
  }
  clear_files();
  return {};
}

base::Status report_status(const std::filesystem::path& root) {
  auto socket = daemon::socket_path(root);
  if (!daemon::socket_alive(socket)) {
    base::eprint("Daemon not running for {}\n  Start with: cvn daemon start -p {}\n", root.string(), root.string());
    return {};
  }
  auto pid = workspace::read_pid_file(daemon::pid_path(root));
  base::eprint("Daemon running (pid {}, {})\n", pid ? std::to_string(*pid) : std::string("?"), socket.string());
  return {};
}

base::Status line(const std::filesystem::path& root) {
  auto folder = main::cwd_from_stdin_json().value_or(root);
  base::write_stdout(workspace::status_summary(base::canonical_or_same(folder)));
  return {};
}

base::Status serve(const std::filesystem::path& root, bool no_watch) {
  return workspace::run_daemon({.root = root,
                                .no_watch = no_watch,
                                .version = cli::kVersion,
                                .start_server = [&] { return start_daemon_server(root, no_watch); }});
}

}  // namespace

base::Status run_daemon(const cli::cmd::Daemon& command) {
  auto root = base::canonical_or_same(command.path);
  const std::string& action = command.action;
  if (action == "start") return start(root, command.no_watch);
  if (action == "stop") return stop(root);
  if (action == "status") return report_status(root);
  if (action == "line") return line(root);
  if (action == "_serve") {
    // A daemon started by other means than `cvn mcp` (`cvn daemon start`)
    // still serves under the settings kept in ~/.cvn/env.
    main::load_user_env_file();
    return serve(root, command.no_watch);
  }
  return base::fail("Unknown daemon action '{}'. Use: start | stop | status | line", action);
}

}  // namespace dispatch
