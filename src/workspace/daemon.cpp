#include "workspace/daemon.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/output.h"
#include "base/state_folder_ignore.h"
#include "base/text.h"
#include "workspace/daemon_files.h"
#include "workspace/daemon_health.h"
#include "workspace/daemon_settings.h"
#include "workspace/process_signals.h"

namespace workspace {
namespace {

constexpr auto kIdleCheckInterval = std::chrono::seconds(30);

void eprintln(const std::string& line) { base::write_stderr(base::escape_controls(line) + "\n"); }

void remove_quietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

std::uint64_t unix_seconds() { return static_cast<std::uint64_t>(std::max<std::int64_t>(unix_now(), 0)); }

void idle_watchdog(std::uint64_t timeout, std::filesystem::path root, DaemonActivity activity,
                   std::function<void()> before_exit) {
  // A request that finished before the watchdog started keeps its time.
  std::uint64_t none = 0;
  activity.last_activity.compare_exchange_strong(none, unix_seconds());
  while (true) {
    std::this_thread::sleep_for(kIdleCheckInterval);
    if (activity.requests_in_progress.load() > 0) continue;
    std::uint64_t last = activity.last_activity.load(std::memory_order_acquire);
    if (last < 1) continue;
    std::uint64_t now = unix_seconds();
    std::uint64_t idle = now > last ? now - last : 0;
    if (idle < timeout) continue;
    if (!live_client_attached(root)) {
      eprintln(fmt::format("Daemon idle {}s, no live client session — shutting down (respawns on next use)", timeout));
      remove_quietly(daemon::socket_path(root));
      remove_quietly(daemon::pid_path(root));
      if (before_exit) before_exit();
      std::_Exit(0);
    }
    if (!activity.quiesced.exchange(true, std::memory_order_release))
      eprintln(fmt::format(
          "Daemon idle {}s with editor attached — quiescing: watcher paused, graph resident (resumes on next tool call)",
          timeout));
  }
}

base::Status serve_socket(const DaemonOptions& options, const DaemonServer& server) {
  std::filesystem::path socket = daemon::socket_path(options.root);
  // We hold the project's lock, so a file here is a dead daemon's socket.
  remove_quietly(socket);
  if (auto folder = daemon::ensure_private_folder(socket.parent_path()); !folder)
    return base::fail("cannot create socket dir: {}", folder.error().one_line());
  // The pid file comes before the socket: a client that reached the socket
  // must find whom it reached (to stop it, or to tell a restart apart).
  write_own_pid_file(daemon::pid_path(options.root));
  base::try_keep_state_folder_out_of_git(options.root);
  // Before the socket too: a launcher that reaches this daemon compares its
  // client's settings with these.
  if (auto recorded = write_daemon_settings(options.root); !recorded)
    eprintln("Daemon settings not recorded (a client of other settings will not be told): " +
             recorded.error().one_line());
  auto listener = daemon::bind_unix_listener(socket);
  if (!listener) {
    remove_quietly(daemon::pid_path(options.root));
    return base::fail("cannot bind {}: {}", socket.string(), listener.error().one_line());
  }
  eprintln("Daemon listening on " + socket.string());
  start_heartbeat(options.root, options.version, server.activity.last_tool_call);
  if (std::uint64_t timeout = idle_timeout_seconds(); timeout != 0)
    std::thread(idle_watchdog, timeout, options.root, server.activity, server.before_idle_exit).detach();

  while (true) {
    int connection = ::accept4(*listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR) continue;
      eprintln(std::string("Daemon accept error: ") + std::strerror(errno));
      continue;
    }
    if (!daemon::peer_is_same_user(connection)) {
      eprintln("Daemon refused a connection from another user");
      ::close(connection);
      continue;
    }
    // Sessions are independent: a slow client never blocks another.
    std::thread([connection, &server] {
      auto session = server.make_session();
      if (auto served = session->serve(connection, connection); !served)
        eprintln("Daemon session error: " + served.error().one_line());
      ::close(connection);
    }).detach();
  }
}

}  // namespace

std::uint64_t idle_timeout_seconds() {
  const char* text = std::getenv("CV_DAEMON_IDLE_TIMEOUT");
  if (!text) return 900;
  std::string_view trimmed = base::trim(text);
  if (trimmed.starts_with('+')) trimmed.remove_prefix(1);
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size()) return 900;
  return value;
}

bool live_client_attached(const std::filesystem::path& root) {
  pid_t self = ::getpid();
  if (auto pid = read_state_pid_file(root, "cvn.pid");
      pid && *pid != self && process_exists(*pid) && is_cvn_process_of(*pid, root))
    return true;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    auto pid = parse_pid(entry.path().filename().native());
    if (!pid || *pid == self) continue;
    auto words = process_command_line(*pid);
    if (std::find(words.begin(), words.end(), "mcp") == words.end()) continue;
    if (process_exists(*pid) && is_cvn_process_of(*pid, root)) return true;
  }
  return false;
}

base::Status run_daemon(const DaemonOptions& options) {
  auto attempt = daemon::try_lock(daemon::lock_path(options.root));
  // A launcher clearing a dead socket holds the lock for a moment; a real
  // daemon binds its socket right after taking it.
  for (int retry = 0; retry < 10 && std::holds_alternative<daemon::LockHeldElsewhere>(attempt) &&
                      !daemon::socket_alive(daemon::socket_path(options.root));
       ++retry) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    attempt = daemon::try_lock(daemon::lock_path(options.root));
  }
  if (std::holds_alternative<daemon::LockHeldElsewhere>(attempt)) {
    eprintln("Daemon already running for " + options.root.string() + " — duplicate _serve exiting");
    return {};
  }
  // Serving without the lock would let a second daemon claim the project.
  if (auto* error = std::get_if<base::Error>(&attempt))
    return base::fail("daemon lock unavailable ({}); not serving without it", error->one_line());
  apply_daemon_nice();
  auto server = options.start_server();
  if (!server) return base::fail(server.error());
  // Lives as long as the process: session threads and the watchdog use it.
  static const DaemonServer serving = std::move(*server);
  return serve_socket(options, serving);
}

}  // namespace workspace
