#include "workspace/launcher.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "base/canonical_path.h"
#include "base/folders.h"
#include "base/process_exit.h"
#include "base/output.h"
#include "base/project_cache.h"
#include "base/state_files.h"
#include "base/state_folder_ignore.h"
#include "base/stop_signals.h"
#include "base/text.h"
#include "workspace/daemon.h"
#include "workspace/daemon_files.h"
#include "workspace/daemon_settings.h"
#include "workspace/in_flight_requests.h"
#include "workspace/process_signals.h"
#include "workspace/project_registry.h"
#include "workspace/restart_supervisor.h"
#include "workspace/stdio_proxy.h"

namespace workspace {
namespace {

std::filesystem::path daemon_log_path(const std::filesystem::path& root) {
  auto place = base::state_folder_place(root);
  return place.anchor / place.folder / "daemon.log";
}

void eprintln(const std::string& line) { base::write_stderr(base::escape_controls(line) + "\n"); }

bool env_is_one(const char* name) {
  const char* value = std::getenv(name);
  return value && std::string_view(value) == "1";
}

// How long the relay waits on a stopped daemon that sends nothing before a
// request is answered for it: past the 120 s the server gives a request
// before it answers with its own time-out, so a daemon stopped only for a
// moment (a debugger's stop) still answers itself.
// CV_DAEMON_REPLY_TIMEOUT_SECS sets it; 0 waits forever.
std::optional<std::chrono::milliseconds> daemon_hang_bound() {
  constexpr std::uint64_t kDefaultSeconds = 120 + 30;
  std::uint64_t seconds = kDefaultSeconds;
  if (const char* text = std::getenv("CV_DAEMON_REPLY_TIMEOUT_SECS"))
    seconds = base::parse_unsigned_decimal(base::trim(text)).value_or(kDefaultSeconds);
  if (seconds == 0) return std::nullopt;
  return std::chrono::seconds(std::min<std::uint64_t>(seconds, 86400u * 365u));
}

std::string display(const std::filesystem::path& path) { return base::lossy_utf8(path.native()); }

// SIGTERM and SIGINT for the relay, read from a descriptor: a launcher that
// is asked to stop (a new server of the project ending the launcher named in
// its pid file) ends its relay and the process with status 0, never by the
// signal. The relay's input thread starts under the mask and keeps it.
class RelayStopSignals {
 public:
  RelayStopSignals() {
    const sigset_t stop = base::stop_signal_set();
    ::pthread_sigmask(SIG_BLOCK, &stop, &previous_);
    fd_ = ::signalfd(-1, &stop, SFD_CLOEXEC);
  }
  ~RelayStopSignals() {
    if (fd_ >= 0) ::close(fd_);
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  int fd() const { return fd_; }
  // The stop that ended the relay, if one did.
  std::optional<int> taken() const {
    signalfd_siginfo info{};
    if (fd_ < 0) return std::nullopt;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || ::read(fd_, &info, sizeof info) != sizeof info) return std::nullopt;
    return static_cast<int>(info.ssi_signo);
  }

 private:
  int fd_ = -1;
  sigset_t previous_{};
};

// A daemon that was ending as this client connected (stopped, or shut
// down for idleness a moment before) hangs up before it answers; the
// client's first requests must not end with it. They go once more, to a
// daemon started again, or to the same one when it is still serving. A
// daemon gone between the check and the connection is started again too.
base::Result<ProxyEnd> proxy_with_one_restart(const std::filesystem::path& socket, int stop_fd, bool supervised,
                                              const std::function<base::Status()>& restart_daemon) {
  ProxyOptions options{.stop_fd = stop_fd,
                       .hand_back_unanswered = true,
                       .hang_bound = daemon_hang_bound(),
                       .session_resumes = supervised};
  auto ended = proxy_stdio_session(socket, options);
  if (ended && !ended->unanswered) return ended;
  if (ended) {
    eprintln("The daemon ended before answering; starting it again and sending this client's requests to it");
    options.replay = std::move(*ended->unanswered);
  } else {
    eprintln("The daemon went away (" + ended.error().one_line() + "); starting it again");
  }
  options.hand_back_unanswered = false;
  auto restarted = restart_daemon();
  if (restarted) ended = proxy_stdio_session(socket, options);
  if (restarted && ended) return ended;
  eprintln("error: " + (restarted ? ended.error() : restarted.error()).one_line());
  InFlightRequests in_flight;
  in_flight.client_bytes(options.replay);
  // Under a supervisor the session goes on with the next server, and the
  // supervisor answers these requests: telling the client here that the
  // session ended would contradict its notice that tools resume.
  if (supervised) return ProxyEnd{.daemon_hung_up = true, .requests_in_flight = in_flight.count()};
  // The client's requests reached no daemon that answers: each gets its
  // error reply, as when a daemon dies mid-session.
  base::write_stdout(in_flight.error_replies(daemon_gone_reply_text()) + session_ended_notice());
  return ProxyEnd{.daemon_hung_up = true, .requests_in_flight = in_flight.count()};
}

base::Status proxy_and_finish(const std::filesystem::path& root, const std::filesystem::path& socket,
                              const std::filesystem::path& pid_file, bool supervised,
                              const std::function<base::Status()>& restart_daemon) {
  base::Status result;
  {
    RelayStopSignals stop;
    auto ended = proxy_with_one_restart(socket, stop.fd(), supervised, restart_daemon);
    if (!ended) result = base::fail(ended.error());
    if (ended && ended->requests_timed_out > 0)
      eprintln(fmt::format("the project's daemon is stopped and sent nothing for too long; {} request(s) were "
                           "answered with an error",
                           ended->requests_timed_out));
    // The session did not end as the client asked: the launcher says so,
    // and its status is no success.
    // Supervised, the failure is what makes the supervisor start the
    // server again; the client is told by the supervisor's notice.
    if (ended && ended->daemon_hung_up && supervised)
      result = base::fail(
          "the project's daemon ended this session (it exited or was killed); the supervisor starts this server "
          "again and the session goes on; the daemon's log is {}",
          display(daemon_log_path(root)));
    else if (ended && ended->daemon_hung_up)
      result = base::fail(
          "the project's daemon ended this session while the client was still connected (it exited or was "
          "killed); {} request(s) in flight were answered with an error. Reconnect the MCP server to start a new "
          "session; the daemon's log is {}",
          ended->requests_in_flight, display(daemon_log_path(root)));
    if (auto signal = stop.taken())
      eprintln(fmt::format("cvn mcp: stopped by {} — the session ends", *signal == SIGINT ? "SIGINT" : "SIGTERM"));
  }
  remove_own_pid_file(pid_file);
  return result;
}

// The daemon that hung up may still be on its way out: its socket goes
// with it, and only then can a new one take the project.
bool wait_until_socket_gone(const std::filesystem::path& socket) {
  for (int probe = 0; probe < 40; ++probe) {
    if (!daemon::socket_alive(socket)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

base::Status start_daemon(const LaunchOptions& options, const std::filesystem::path& root,
                          const std::filesystem::path& socket) {
  if (daemon::socket_alive(socket)) return {};
  std::filesystem::path program = options.program;
  if (program.empty()) {
    auto found = current_executable();
    if (!found) return base::fail(found.error());
    program = *found;
  }
  auto started = spawn_daemon(program, root, options.no_watch);
  if (!started) return base::fail(started.error());
  switch (wait_for_daemon(root, *started)) {
    case DaemonStart::listening: return {};
    case DaemonStart::exited: return base::fail("daemon exited at start; check {}", display(daemon_log_path(root)));
    case DaemonStart::starting: break;
  }
  return base::fail("daemon did not bind socket within 2s; check {}", display(daemon_log_path(root)));
}

// A daemon serves with the settings it was started with. One a client of
// other settings started is restarted with this client's when no other
// client uses it; else this client is told which of its settings it goes
// without, and how to apply them. A daemon that recorded none (an older
// cvn's) is taken as it is.
void settle_daemon_settings(const LaunchOptions& options, const std::filesystem::path& root,
                            const std::filesystem::path& socket) {
  const std::optional<DaemonSettingsRecord> record = read_daemon_settings(root);
  if (!record) return;
  const std::vector<std::string> differing = differing_settings(*record, answer_settings_from_environment());
  if (differing.empty()) return;
  const std::string names = joined_names(differing);
  const std::optional<pid_t> pid = read_pid_file(daemon::pid_path(root));
  if (pid && is_cvn_process_of(*pid, root) && !live_client_attached(root)) {
    eprintln("The project's daemon runs with other settings than this client's (" + names +
             " differ) and no other client uses it: restarting it with this client's settings");
    if (!terminate_between_writes(*pid, root, std::chrono::seconds(10))) {
      eprintln("warn: the daemon (pid " + std::to_string(*pid) + ") did not end; this session is served by it");
      return;
    }
    // Its main thread is gone (a zombie) while its other threads still end
    // and its listener still takes connections: a start now would find the
    // socket alive, start nothing, and proxy this session to the dying one.
    (void)wait_until_socket_gone(socket);
    if (auto started = start_daemon(options, root, socket); !started)
      eprintln("warn: the daemon did not start again (" + started.error().one_line() + ")");
    return;
  }
  eprintln("warn: the project's daemon runs with other settings than this client's (" + names +
           " differ); another client is using it, so this session gets the daemon's settings. To apply this "
           "client's, end the other sessions and run: cvn daemon stop -p " + display(root));
}

}  // namespace

base::Result<std::filesystem::path> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return base::fail("cannot find the running executable: {}", error.message());
  return path;
}

bool wait_for_socket(const std::filesystem::path& socket) {
  for (int probe = 0; probe < 20; ++probe) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (daemon::socket_alive(socket)) return true;
  }
  return false;
}

base::Result<pid_t> spawn_daemon(const std::filesystem::path& program, const std::filesystem::path& root,
                                 bool no_watch) {
  // In the tree's .cvn, or off the tree when it cannot be written; opened
  // like every file there: a link planted on the way is refused.
  auto place = base::state_folder_place(root);
  std::filesystem::path log = daemon_log_path(root);
  auto opened_log = base::open_owned_file(place.anchor, place.folder, "daemon.log", O_WRONLY | O_APPEND | O_CREAT);
  if (!opened_log) return base::fail("cannot open {}: {}", display(log), opened_log.error().one_line());
  int log_fd = *opened_log;
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    ::close(log_fd);
    return base::fail("cannot open /dev/null: {}", std::strerror(errno));
  }
  std::vector<std::string> argv = {program.string(), "daemon", "_serve", "-p", root.string()};
  if (no_watch) argv.push_back("--no-watch");
  std::vector<char*> words;
  for (auto& word : argv) words.push_back(word.data());
  words.push_back(nullptr);

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(log_fd);
    ::close(null_fd);
    return base::fail(std::strerror(errno));
  }
  // Double fork: the daemon is reparented away at once, so nobody has to
  // reap it and it outlives the launcher in a session of its own.
  pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    // The daemon's own pid goes back first, so the caller can tell a daemon
    // that died at start from one that is slow to bind its socket.
    if (pid_t daemon_pid = ::fork(); daemon_pid != 0) {
      (void)!::write(report[1], &daemon_pid, sizeof daemon_pid);
      ::_exit(daemon_pid < 0 ? 127 : 0);
    }
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(log_fd, 2);
    // The daemon outlives the launcher: it must not keep the client's pipes
    // or any other descriptor of ours open.
    ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(words[0], words.data());
    int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  ::close(log_fd);
  ::close(null_fd);
  if (middle < 0) {
    ::close(report[0]);
    return base::fail("cannot start the daemon: {}", std::strerror(errno));
  }
  ::waitpid(middle, nullptr, 0);
  auto read_whole = [&](void* into, std::size_t size) {
    ssize_t got;
    do got = ::read(report[0], into, size); while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(size);
  };
  pid_t daemon_pid = -1;
  int error = 0;
  const bool forked = read_whole(&daemon_pid, sizeof daemon_pid) && daemon_pid > 0;
  // Until the exec closes the pipe (or reports why it could not run).
  const bool exec_failed = forked && read_whole(&error, sizeof error);
  ::close(report[0]);
  if (!forked) return base::fail("cannot start the daemon: fork failed");
  if (exec_failed) return base::fail("cannot start {}: {}", display(program), std::strerror(error));
  return daemon_pid;
}

DaemonStart wait_for_daemon(const std::filesystem::path& root, pid_t daemon_pid) {
  const std::filesystem::path socket = daemon::socket_path(root);
  for (int probe = 0; probe < 20; ++probe) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (daemon::socket_alive(socket)) return DaemonStart::listening;
    if (process_exists(daemon_pid)) continue;
    if (daemon::socket_alive(socket)) return DaemonStart::listening;
    // A duplicate steps aside for the daemon holding the project's lock,
    // which may be about to bind: that one is waited for.
    if (std::holds_alternative<daemon::HeldLock>(daemon::try_lock(daemon::lock_path(root)))) return DaemonStart::exited;
    return wait_for_socket(socket) ? DaemonStart::listening : DaemonStart::starting;
  }
  return DaemonStart::starting;
}

std::optional<std::string> clear_stale_daemon_socket(const std::filesystem::path& root) {
  std::filesystem::path socket = daemon::socket_path(root);
  std::error_code error;
  if (!std::filesystem::is_symlink(socket, error) && !std::filesystem::exists(socket, error)) return std::nullopt;
  if (daemon::socket_alive(socket)) return std::nullopt;
  // Only with the lock in hand is nobody about to bind this path.
  auto attempt = daemon::try_lock(daemon::lock_path(root));
  if (!std::holds_alternative<daemon::HeldLock>(attempt)) return std::nullopt;
  if (!std::filesystem::remove(socket, error) && error)
    return fmt::format("stale daemon socket at {} could not be removed ({}). Remove it and try again: rm {}",
                       display(socket), error.message(), display(socket));
  eprintln("warn: removed stale daemon socket " + display(socket));
  return std::nullopt;
}

base::Status mcp_supervisor(const LaunchOptions& options) {
  // Before any pid file or daemon: a server on a missing folder cannot
  // start, and its supervisor would restart it for half an hour while the
  // client waits for an answer to its first request.
  if (auto there = base::require_folder(options.project, "serve"); !there) return there;
  std::filesystem::path root = base::canonical_or_same(options.project);
  std::filesystem::path pid_file = base::state_folder(root) / "cvn.pid";
  write_own_state_pid_file(root, "cvn.pid");
  base::try_keep_state_folder_out_of_git(root);

  if (!options.supervised) {
    if (auto message = clear_stale_daemon_socket(root)) {
      eprintln("error: " + *message);
      base::exit_process(1);
    }
  }
  std::filesystem::path socket = daemon::socket_path(root);
  // Without a daemon means without one: a daemon another launcher started
  // is not used either, so this client gets a server of its own.
  const bool no_daemon = env_is_one("CV_NO_DAEMON");
  auto restart_daemon = [&]() -> base::Status {
    (void)wait_until_socket_gone(socket);
    base::Status started = start_daemon(options, root, socket);
    // The first start falls back to a server of this client's own; this
    // session has its requests in flight and nowhere else to send them, so
    // a daemon slow to bind on a loaded machine is given ten seconds in all.
    for (int round = 0; !started && round < 4; ++round)
      if (wait_for_socket(socket)) started = {};
    return started;
  };
  if (!no_daemon && daemon::socket_alive(socket)) settle_daemon_settings(options, root, socket);
  if (!no_daemon && daemon::socket_alive(socket)) {
    eprintln("Proxying to daemon (" + display(socket) + ")");
    return proxy_and_finish(root, socket, pid_file, options.supervised, restart_daemon);
  }
  if (no_daemon) {
    eprintln("CV_NO_DAEMON=1 — skipping daemon auto-start");
  } else if (auto started = start_daemon(options, root, socket); !started) {
    eprintln("warn: daemon auto-start failed (" + started.error().one_line() +
             "); falling back to standalone supervisor. Parallel agents on this project will NOT have coordinated "
             "writes.");
  } else if (daemon::socket_alive(socket)) {
    eprintln("Proxying to auto-started daemon (" + display(socket) + ")");
    return proxy_and_finish(root, socket, pid_file, options.supervised, restart_daemon);
  }

  if (options.supervised || env_is_one("CV_NO_SUPERVISE")) {
    base::Status served = options.make_in_process_server
                              ? options.make_in_process_server()->serve(0, 1)
                              : base::fail("no in-process MCP server is available");
    remove_own_pid_file(pid_file);
    return served;
  }
  std::filesystem::path program = options.program;
  if (program.empty()) program = current_executable().value_or("cvn");
  std::vector<std::string> argv = {program.string(), "mcp", "--supervised", "-p", root.string()};
  if (options.no_watch) argv.push_back("--no-watch");
  // The child is given the same choice, "none" included.
  if (options.compress) {
    argv.push_back("--compress");
    argv.push_back(*options.compress);
  }
  return run_restart_supervisor({.child_argv = argv, .pid_file = pid_file});
}

}  // namespace workspace
