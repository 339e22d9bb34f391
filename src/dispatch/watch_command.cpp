// `cvn watch`; see watch_command.h.
//
// SIGINT and SIGTERM are blocked before any thread starts, so every thread
// inherits the mask and the signals stay pending until this thread takes
// them with sigtimedwait; a stop therefore never interrupts a graph write.
// The same thread runs the two checks that make the command give way: a
// daemon that has started serving the project, and a parent that has gone.
#include "dispatch/watch_command.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/graph_location.h"
#include "backend/graph_write_record.h"
#include "base/canonical_path.h"
#include "base/folders.h"
#include "base/state_folder_ignore.h"
#include "base/stop_signals.h"
#include "dispatch/diagram_refresh.h"
#include "base/output.h"
#include "base/state_files.h"
#include "base/text.h"
#include "index/watch/watch_loop.h"
#include "mcp/process_checks.h"
#include "mcp/stdio_server.h"
#include "plan/dispatch_watcher.h"
#include "workspace/daemon_files.h"
#include "workspace/process_signals.h"
#include "workspace/project_config_record.h"
#include "workspace/project_registry.h"

namespace dispatch {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kTakeOverPeriod = 30s;
constexpr auto kParentPeriod = 2s;
constexpr auto kServerPeriod = 1s;

// An MCP server of this project that runs without a daemon (CV_NO_DAEMON)
// watches and indexes the project itself, and answers on no socket: its
// pid file names it. Two indexers of one graph undo each other's links
// across files (each relinks what its own writes made due, while the
// other's rewrite of the same file drops them), so the watcher gives way
// to it as to the daemon.
bool mcp_server_indexes(const fs::path& root) {
  auto live = workspace::read_live_pid(root);
  if (!live.alive || live.pid == ::getpid()) return false;
  // A server told not to watch leaves the watching to us.
  auto words = workspace::process_command_line(live.pid);
  return std::find(words.begin(), words.end(), "--no-watch") == words.end();
}

class BlockedStopSignals {
 public:
  BlockedStopSignals() : set_(base::stop_signal_set()) {
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~BlockedStopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

  // True when one of the signals arrived within `period`.
  bool wait_for(std::chrono::milliseconds period) const {
    timespec wait{.tv_sec = static_cast<time_t>(period.count() / 1000),
                  .tv_nsec = static_cast<long>(period.count() % 1000) * 1000000L};
    return sigtimedwait(&set_, nullptr, &wait) > 0;
  }

 private:
  sigset_t set_;
  sigset_t previous_;
};

// The checks that end the command when someone else should have the
// project: a daemon now answering on its socket, or the terminal that
// started us gone (we were handed to init).
class GiveWayChecks {
 public:
  // `parent` is read when the command starts, so a parent that goes while
  // the loop starts up is still noticed.
  GiveWayChecks(fs::path root, fs::path socket, std::optional<pid_t> parent)
      : root_(std::move(root)), socket_(std::move(socket)) {
    auto now = std::chrono::steady_clock::now();
    next_take_over_ = now + kTakeOverPeriod;
    next_server_ = now + kServerPeriod;
    // Started directly under init (or unreadable): nothing to watch.
    if (parent && *parent != 1) next_parent_ = now + kParentPeriod;
  }

  // The line to print before ending when a check says so.
  std::optional<std::string_view> due() {
    auto now = std::chrono::steady_clock::now();
    if (now >= next_take_over_) {
      next_take_over_ = now + kTakeOverPeriod;
      if (workspace::daemon::socket_alive(socket_)) return kTakenOver;
    }
    // Read from a file, so looked at often: every moment two indexers
    // write the graph, one may undo the other's links.
    if (now >= next_server_) {
      next_server_ = now + kServerPeriod;
      if (mcp_server_indexes(root_)) return kTakenOver;
    }
    if (next_parent_ && now >= *next_parent_) {
      *next_parent_ = now + kParentPeriod;
      if (mcp::read_parent_pid() == 1) return "Parent process exited — stopping cvn watch.";
    }
    return std::nullopt;
  }

  static constexpr std::string_view kTakenOver =
      "cvn mcp started for this project — it handles indexing now. Stopping cvn watch.";

 private:
  fs::path root_;
  fs::path socket_;
  std::chrono::steady_clock::time_point next_take_over_;
  std::chrono::steady_clock::time_point next_server_;
  std::optional<std::chrono::steady_clock::time_point> next_parent_;
};

// Ends the process at once: whoever takes the project over finds our pid
// file stale.
[[noreturn]] void give_way(std::string_view line) {
  base::eprint("{}\n", line);
  std::fflush(nullptr);
  std::_Exit(0);
}

// True when another watch command of this project is alive (its id is
// printed); a pid file naming anything else is stale and removed. Only a
// cvn process of this project counts, so a recycled id never blocks us.
bool other_watcher_alive(const fs::path& root, const fs::path& pid_file) {
  auto pid = workspace::read_state_pid_file(root, pid_file.filename().native());
  if (!pid) return false;
  if (*pid != ::getpid() && workspace::process_exists(*pid) && workspace::is_cvn_process_of(*pid, root)) {
    base::eprint("cvn watch is already running for this project (pid {}).\nRun 'cvn kill -p .' to stop it first.\n",
                 *pid);
    return true;
  }
  std::error_code ignored;
  fs::remove(pid_file, ignored);
  return false;
}

}  // namespace

base::Status run_watch(const cli::cmd::Watch& command, const cli::Args& args) {
  // Start-up blocked them already, before any thread; blocked again here
  // for callers that come another way. Whoever reads the pid file may
  // signal at once, and a stop that arrived during start-up must still end
  // cleanly.
  BlockedStopSignals signals;
  const auto parent = mcp::read_parent_pid();
  if (auto there = base::require_folder(command.path, "watch"); !there) return there;
  std::error_code ec;
  fs::path absolute = fs::absolute(command.path, ec).lexically_normal();
  // The launcher and the daemon name the project by its canonical form.
  const fs::path root = base::canonical_or_same(absolute);

  const fs::path socket = workspace::daemon::socket_path(root);
  if (workspace::daemon::socket_alive(socket) || mcp_server_indexes(root)) {
    base::write_stderr(
        "cvn mcp is already running for this project and handles indexing automatically.\n"
        "No need to run cvn watch separately.\n");
    return {};
  }

  const fs::path pid_file = base::state_folder(root) / "watch.pid";
  if (other_watcher_alive(root, pid_file)) return {};
  workspace::write_own_state_pid_file(root, "watch.pid");
  base::try_keep_state_folder_out_of_git(root);
  // Every way out from here leaves no pid file behind for the next start.
  struct PidFileRemoval {
    const fs::path& file;
    ~PidFileRemoval() { workspace::remove_own_pid_file(file); }
  } pid_file_removal{pid_file};

  auto config = workspace::ProjectConfig::load_or_create(root);
  // The causes name what is wrong in the file (a field, its line and column).
  if (!config) return std::unexpected(config.error().context("reading the project configuration"));
  mcp::ProjectSettings settings{.redis_host = config->redis_host, .redis_port = config->redis_port};
  const std::string host = mcp::graph_host_from_env(settings);
  const std::uint16_t port = mcp::graph_port_from_env(settings);
  const std::string graph_name = args.graph_name.value_or(config->graph_name);

  const bool shared = config->backend == "falkor";
  spdlog::info("Graph watcher starting...");
  spdlog::info("Project: {}", config->name);
  spdlog::info("Watching: {}", command.path.string());
  spdlog::info("Backend: {}", shared ? "shared" : "local");
  if (shared) {
    spdlog::info("Graph service: {}:{}/{}", host, port, graph_name);
  } else {
    // The graph lives in the project's cache folder, not in the tree.
    spdlog::info("Graph file: {}", backend::graph_db_path(root).string());
  }

  if (auto registered = workspace::register_project(config->name, root, graph_name, port); !registered)
    return base::fail("saving the project registry: " + registered.error().message());

  backend::WatchConfig watch_config{.root = root,
                                    .redis_host = host,
                                    .graph_name = graph_name,
                                    .ignore_patterns = config->exclude_paths,
                                    .flush_interval_ms = args.flush_interval_ms,
                                    .redis_port = port};

  auto opened = backend::Backend::connect(config->backend, root, watch_config);
  if (!opened) return base::fail("opening the graph: " + opened.error().message());
  auto graph = std::make_shared<const backend::Backend>(std::move(*opened));
  // A server left to this watcher (--no-watch) reads which files each write
  // was about from this record, and brings in those files alone. Made
  // before the loop's first write, stopped after its last.
  const std::unique_ptr<backend::GraphWriteRecorder> recorder = backend::GraphWriteRecorder::start(graph);
  auto loop = watcher::WatchLoop::start(watcher::WatchInputs{.config = watch_config, .backend = graph});
  if (!loop) return std::unexpected(loop.error());

  // The companions, the dispatch watcher first: it settles the agents of
  // plan dispatches and queues their failures in the state file.
  plan::DispatchWatcher dispatch_watcher(root);
  DiagramRefresh diagram_refresh(root);
  diagram_refresh.start();

  GiveWayChecks checks(root, socket, parent);
  while (!signals.wait_for(200ms)) {
    if (auto line = checks.due()) give_way(*line);
    if ((*loop)->root_gone())
      give_way(fmt::format("The project folder {} is gone \u2014 stopping cvn watch.",
                           base::escape_controls(root.string())));
  }
  diagram_refresh.stop();
  dispatch_watcher.stop();
  return (*loop)->stop();
}

}  // namespace dispatch
