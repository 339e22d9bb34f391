#include "workspace/restart_supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/output.h"
#include "base/stop_signals.h"
#include "workspace/process_signals.h"

namespace workspace {
namespace {

constexpr std::uint32_t kGiveUpAfter = 49;
constexpr std::uint32_t kNoticeAt = 10;
constexpr auto kLongRun = std::chrono::seconds(30);
// How long a stopped supervisor lets its child finish before killing it
// (between two writes): shorter than the grace a new server gives the
// launcher it replaces, so the launcher ends first, by itself.
constexpr auto kChildStopGrace = std::chrono::seconds(1);

void eprintln(const std::string& line) { base::write_stderr(base::escape_controls(line) + "\n"); }

void notify(std::string_view level, std::string_view text) {
  std::string line = supervisor_notification(level, text);
  size_t done = 0;
  while (done < line.size()) {
    ssize_t put = ::write(1, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

// The client closed its input and nothing of it is left unread: there is
// nobody left to serve. Only a pipe or socket tells; anything else (a
// terminal, /dev/null) never counts as closed.
bool input_closed() {
  pollfd input{0, 0, 0};
  if (::poll(&input, 1, 0) <= 0 || (input.revents & (POLLHUP | POLLERR)) == 0) return false;
  int unread = 0;
  return ::ioctl(0, FIONREAD, &unread) == 0 && unread == 0;
}

// The child's pidfd (readable once it ends); -1 where the system has none,
// and the wait then looks every second instead.
int open_pidfd(pid_t child) { return static_cast<int>(::syscall(SYS_pidfd_open, child, 0)); }

// SIGTERM and SIGINT, read from one descriptor, watched together with the
// child's own descriptor (its pidfd) and, while no child runs, the client's
// input. The child's end is never left to SIGCHLD: a thread of the process
// that does not block it would take the signal and it would be lost,
// leaving the supervisor waiting for ever beside a zombie.
class SignalWatch {
 public:
  static base::Result<SignalWatch*> open(SignalWatch& storage) {
    const sigset_t set = base::stop_signal_set();
    if (::pthread_sigmask(SIG_BLOCK, &set, &storage.previous_) != 0) return base::fail("cannot block signals");
    // The stop signals may have been blocked since start-up; the server
    // takes them by its own handlers, so it starts with them open.
    storage.child_mask_ = storage.previous_;
    for (int signal : {SIGTERM, SIGINT}) sigdelset(&storage.child_mask_, signal);
    storage.fd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (storage.fd_ < 0) return base::fail("cannot listen for signals: {}", std::strerror(errno));
    return &storage;
  }
  ~SignalWatch() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
  }
  const sigset_t& child_mask() const { return child_mask_; }

  enum class Event { Timeout, Stop, ChildReady, InputClosed };

  // Waits up to `timeout_ms` (-1: no limit) for a stop signal, the end of
  // the child behind `child_fd` (-1: none) or, when `watch_input`, the
  // client closing its input with nothing left in it.
  Event next(int timeout_ms, int child_fd, bool watch_input) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    while (true) {
      int wait = -1;
      if (timeout_ms >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        wait = static_cast<int>(std::max<long>(left.count(), 0));
      }
      pollfd watched[3] = {{fd_, POLLIN, 0}, {child_fd, POLLIN, 0}, {watch_input ? 0 : -1, 0, 0}};
      int ready = ::poll(watched, 3, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return Event::Timeout;
      if (watched[0].revents & POLLIN) {
        signalfd_siginfo info{};
        if (::read(fd_, &info, sizeof info) == sizeof info) return Event::Stop;
      }
      if (watched[1].revents != 0) return Event::ChildReady;
      // Hung up with requests still unread: a new child serves them.
      if (watched[2].revents != 0) return input_closed() ? Event::InputClosed : Event::Timeout;
    }
  }

 private:
  int fd_ = -1;
  sigset_t previous_{};
  sigset_t child_mask_{};
};

// Forks and execs the child; an exec failure comes back through a pipe.
base::Result<pid_t> spawn_child(const std::vector<std::string>& argv, const sigset_t& mask) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return base::fail(std::strerror(errno));
  std::vector<char*> words;
  for (const auto& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_t child = ::fork();
  if (child < 0) {
    int saved = errno;
    ::close(report[0]);
    ::close(report[1]);
    return base::fail(std::strerror(saved));
  }
  if (child == 0) {
    // The child dies with the supervisor rather than outliving it unwatched.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::execvp(words[0], words.data());
    int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  do got = ::read(report[0], &error, sizeof error); while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == sizeof error) {
    ::waitpid(child, nullptr, 0);
    return base::fail(std::strerror(error));
  }
  return child;
}

}  // namespace

std::uint32_t restart_delay_seconds(std::uint32_t crashes) {
  if (crashes == 0) return 0;
  return std::min<std::uint32_t>(1u << std::min<std::uint32_t>(crashes - 1, 5), 30);
}

std::string supervisor_notification(std::string_view level, std::string_view text) {
  nlohmann::ordered_json params;
  params["level"] = level;
  params["logger"] = "corvane/supervisor";
  params["data"] = text;
  nlohmann::ordered_json line;
  line["jsonrpc"] = "2.0";
  line["method"] = "notifications/message";
  line["params"] = params;
  return line.dump() + "\n";
}

base::Status run_restart_supervisor(const SupervisorOptions& options) {
  SignalWatch storage;
  auto watch = SignalWatch::open(storage);
  if (!watch) {
    remove_own_pid_file(options.pid_file);
    return base::fail(watch.error());
  }
  const std::filesystem::path root = options.pid_file.parent_path().parent_path();
  auto finish = [&]() -> base::Status {
    remove_own_pid_file(options.pid_file);
    return {};
  };
  // The client is gone: a server started now would only read the end of
  // its input. The last child's end is the launcher's.
  auto client_gone = [&](const std::string& last_end) -> base::Status {
    remove_own_pid_file(options.pid_file);
    if (last_end.empty()) return {};
    return base::fail("MCP server exited ({}) and its client has closed its input", last_end);
  };
  std::uint32_t crashes = 0;
  std::string last_end;
  while (true) {
    if (crashes > 0) {
      if (input_closed()) return client_gone(last_end);
      // The delay is a wait on the signals and the client's input too: a
      // stop request is never left unanswered until the next child starts,
      // and a client that leaves is not kept waiting for.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(restart_delay_seconds(crashes));
      bool watch_input = true;
      while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        auto event = (*watch)->next(static_cast<int>(left.count()), -1, watch_input);
        if (event == SignalWatch::Event::Stop) return finish();
        if (event == SignalWatch::Event::InputClosed) return client_gone(last_end);
        // A hang-up with requests still unread: the next child reads them.
        if (event == SignalWatch::Event::Timeout) watch_input = false;
      }
    }
    auto child = spawn_child(options.child_argv, (*watch)->child_mask());
    if (!child) {
      std::string error = child.error().one_line();
      eprintln("cvn: failed to spawn MCP server: " + error);
      notify("error", "Corvane MCP server failed to spawn: " + error);
      if (++crashes > kGiveUpAfter) {
        std::string text = "Corvane MCP server failed to spawn 50 times — giving up.";
        notify("error", text);
        remove_own_pid_file(options.pid_file);
        return base::fail(text);
      }
      continue;
    }
    auto started = std::chrono::steady_clock::now();
    const int pidfd = open_pidfd(*child);
    int status = 0;
    bool stopped = false;
    while (true) {
      auto event = (*watch)->next(pidfd >= 0 ? -1 : 1000, pidfd, false);
      if (event == SignalWatch::Event::Stop) {
        // The child ends as any stopped server does: it finishes what it
        // serves, and is killed only between two writes.
        (void)terminate_between_writes(*child, root, kChildStopGrace);
        ::waitpid(*child, &status, 0);
        stopped = true;
        break;
      }
      if (::waitpid(*child, &status, WNOHANG) == *child) break;
    }
    if (pidfd >= 0) ::close(pidfd);
    if (stopped) return finish();
    if ((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
        (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM)))
      return finish();

    std::string description = WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status)) : "signal";
    // Ended by a new server of the project, which now serves it: starting
    // ours again would only end that one in turn.
    if (LivePid replacement = read_live_pid(root);
        replacement.alive && replacement.pid != *child && replacement.pid != ::getpid()) {
      std::string text = fmt::format(
          "Corvane MCP server was replaced by a new instance for this project (pid {}) — this session ends.",
          replacement.pid);
      eprintln("cvn: " + text);
      notify("warning", text);
      return finish();
    }
    if (input_closed()) return client_gone(description);
    last_end = description;

    auto ran = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    if (ran < kLongRun) {
      if (++crashes > kGiveUpAfter) {
        std::string text =
            "Corvane MCP server crashed 50 times in a row — giving up. Restart `cvn mcp` or run `cvn watch` to reindex.";
        eprintln("cvn: " + text);
        notify("error", text);
        remove_own_pid_file(options.pid_file);
        return base::fail("MCP server crashed too many times consecutively");
      }
    } else {
      crashes = 0;
    }
    std::uint32_t delay = restart_delay_seconds(crashes);
    eprintln(fmt::format("cvn: MCP server exited ({}), restarting in {}s… (crash #{})", description, delay, crashes));
    notify("warning", fmt::format("Corvane MCP server exited ({}) — restarting in {}s (crash #{}). Tools will resume "
                                  "automatically.",
                                  description, delay, crashes));
    if (crashes == kNoticeAt) {
      std::string text =
          "Corvane MCP server has crashed 10 times consecutively. Check your project config or run `cvn watch` to "
          "reindex.";
      eprintln("cvn: " + text);
      notify("warning", text);
    }
  }
}

}  // namespace workspace
