#include "dispatch/daemon_command.h"

#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <signal.h>

#include "base/atomic_file.h"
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

// What a daemon that died at start wrote to its log (the last lines past
// `offset`, where the log ended before it started), so the user reads the
// reason here instead of opening the log.
std::string what_it_logged(const std::filesystem::path& log, std::uintmax_t offset) {
  auto text = base::read_file(log);
  if (!text || offset >= text->size()) return fmt::format("; check {}", log.string());
  std::vector<std::string_view> lines;
  std::string_view rest = std::string_view(*text).substr(static_cast<std::size_t>(offset));
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    if (auto line = rest.substr(0, end); !line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  constexpr std::size_t kShown = 12;
  if (lines.size() > kShown) lines.erase(lines.begin(), lines.end() - kShown);
  std::string shown;
  for (auto line : lines) {
    shown += "\n  ";
    // The logger colours its level words; a terminal escape is no reason.
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t end = line.find_first_of("ABCDEFGHJKSTfmsu", i + 2);
        if (end != std::string_view::npos) {
          i = end;
          continue;
        }
      }
      shown += line[i];
    }
  }
  return fmt::format(" ({}):{}", log.string(), shown);
}

base::Status start(const std::filesystem::path& root, bool no_watch) {
  auto socket = daemon::socket_path(root);
  if (daemon::socket_alive(socket)) {
    base::eprint("Daemon already running ({})\n", socket.string());
    return {};
  }
  auto program = workspace::current_executable();
  if (!program) return base::fail(program.error());
  auto log = base::state_folder(root) / "daemon.log";
  std::error_code ignored;
  const auto log_size_before = std::filesystem::file_size(log, ignored);
  auto started = workspace::spawn_daemon(*program, root, no_watch);
  if (!started) return base::fail(started.error());
  switch (workspace::wait_for_daemon(root, *started)) {
    case workspace::DaemonStart::listening:
      base::eprint("Daemon started ({})\nLog: {}\n", socket.string(), log.string());
      return {};
    case workspace::DaemonStart::starting:
      base::eprint("Daemon may still be starting — check {}\n", log.string());
      return {};
    case workspace::DaemonStart::exited: break;
  }
  const std::uintmax_t offset = ignored ? 0 : log_size_before;
  return base::fail("the daemon exited at start{}", what_it_logged(log, offset));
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
  if (!workspace::wait_until_gone(*pid, kStopWait))
    return base::fail("the daemon (pid {}) did not stop within {}s; its files stay in place", *pid, kStopWait.count());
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
