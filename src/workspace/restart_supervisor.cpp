#include "workspace/restart_supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/output.h"
#include "workspace/process_signals.h"

namespace workspace {
namespace {

constexpr std::uint32_t kGiveUpAfter = 49;
constexpr std::uint32_t kNoticeAt = 10;
constexpr auto kLongRun = std::chrono::seconds(30);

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

// SIGTERM, SIGINT and SIGCHLD, read from one descriptor so a wait can
// watch the child, a timer and the signals together.
class SignalWatch {
 public:
  static base::Result<SignalWatch*> open(SignalWatch& storage) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGCHLD}) sigaddset(&set, signal);
    if (::pthread_sigmask(SIG_BLOCK, &set, &storage.previous_) != 0) return base::fail("cannot block signals");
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
  const sigset_t& previous() const { return previous_; }
  // The next signal, or nothing when `timeout_ms` passed first (-1: wait).
  std::optional<int> next(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    while (true) {
      int wait = -1;
      if (timeout_ms >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        wait = static_cast<int>(std::max<long>(left.count(), 0));
      }
      pollfd watched{fd_, POLLIN, 0};
      int ready = ::poll(&watched, 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      signalfd_siginfo info{};
      if (::read(fd_, &info, sizeof info) == sizeof info) return static_cast<int>(info.ssi_signo);
    }
  }

 private:
  int fd_ = -1;
  sigset_t previous_{};
};

bool is_stop_signal(int signal) { return signal == SIGTERM || signal == SIGINT; }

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
  auto finish = [&]() -> base::Status {
    remove_own_pid_file(options.pid_file);
    return {};
  };
  std::uint32_t crashes = 0;
  while (true) {
    if (crashes > 0) {
      // The delay is a wait on the signals too: a stop request is never
      // left unanswered until the next child starts.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(restart_delay_seconds(crashes));
      while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        auto signal = (*watch)->next(static_cast<int>(left.count()));
        if (!signal) break;
        if (is_stop_signal(*signal)) return finish();
      }
    }
    auto child = spawn_child(options.child_argv, (*watch)->previous());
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
    int status = 0;
    bool stopped = false;
    while (true) {
      auto signal = (*watch)->next(-1);
      if (!signal) continue;
      if (is_stop_signal(*signal)) {
        ::kill(*child, SIGKILL);
        ::waitpid(*child, &status, 0);
        stopped = true;
        break;
      }
      pid_t reaped = ::waitpid(*child, &status, WNOHANG);
      if (reaped == *child) break;
    }
    if (stopped) return finish();
    if ((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
        (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM)))
      return finish();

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
    std::string description = WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status)) : "signal";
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
