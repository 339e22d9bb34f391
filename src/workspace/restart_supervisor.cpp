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
#include "workspace/stdio_proxy.h"
#include "workspace/supervised_relay.h"

namespace workspace {
namespace {

constexpr std::uint32_t kGiveUpAfter = 49;
constexpr std::uint32_t kNoticeAt = 10;
constexpr auto kLongRun = std::chrono::seconds(30);
// How long a stopped supervisor lets its child finish before killing it
// (between two writes): shorter than the grace a new server gives the
// launcher it replaces, so the launcher ends first, by itself.
constexpr auto kChildStopGrace = std::chrono::seconds(1);
// A child that ends this soon after its start, this many times in a row,
// ends the same way at every start (a crash on a file of the project, a
// broken setting): starting it on for the fifty tries would keep the
// client waiting for half an hour with nothing answered.
constexpr auto kQuickDeath = std::chrono::seconds(5);
constexpr std::uint32_t kQuickDeathsToGiveUp = 3;
// The relay reads and writes in blocks; the client's bytes are not read
// on while this much waits for a child that does not take them.
constexpr size_t kRelayBlock = 64u * 1024u;
constexpr size_t kMostWaitingForChild = 8u * 1024u * 1024u;

void eprintln(const std::string& line) { base::write_stderr(base::escape_controls(line) + "\n"); }

// The whole of `text`, even to a descriptor the client made non-blocking;
// false once the reader is gone.
bool write_whole(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN) {
      pollfd writable{fd, POLLOUT, 0};
      (void)::poll(&writable, 1, 1000);
      continue;
    }
    if (put <= 0) return false;
    text.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

void notify(std::string_view level, std::string_view text) { (void)write_whole(1, supervisor_notification(level, text)); }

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
  int fd() const { return fd_; }
  // True when a stop signal was waiting (and is now taken).
  bool take_stop() {
    signalfd_siginfo info{};
    return ::read(fd_, &info, sizeof info) == sizeof info;
  }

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

// The supervisor's ends of a child's standard input and output, both
// non-blocking: the relay never waits on one while the other has bytes.
struct ChildPipes {
  int to_child = -1;
  int from_child = -1;
  void close_to_child() {
    if (to_child >= 0) ::close(to_child);
    to_child = -1;
  }
  void close_from_child() {
    if (from_child >= 0) ::close(from_child);
    from_child = -1;
  }
};

void close_pair(int ends[2]) {
  ::close(ends[0]);
  ::close(ends[1]);
}

// Forks and execs the child on pipes of its own (the supervisor relays the
// client's streams, so it sees each request and answer); an exec failure
// comes back through a pipe.
base::Result<pid_t> spawn_child(const std::vector<std::string>& argv, const sigset_t& mask, ChildPipes& pipes) {
  int input[2];
  int output[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return base::fail(std::strerror(errno));
  if (::pipe2(output, O_CLOEXEC) != 0) {
    int saved = errno;
    close_pair(input);
    return base::fail(std::strerror(saved));
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int saved = errno;
    close_pair(input);
    close_pair(output);
    return base::fail(std::strerror(saved));
  }
  std::vector<char*> words;
  for (const auto& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_t child = ::fork();
  if (child < 0) {
    int saved = errno;
    close_pair(report);
    close_pair(input);
    close_pair(output);
    return base::fail(std::strerror(saved));
  }
  if (child == 0) {
    // The child dies with the supervisor rather than outliving it unwatched.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (::dup2(input[0], 0) < 0 || ::dup2(output[1], 1) < 0) ::_exit(127);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::execvp(words[0], words.data());
    int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  ::close(input[0]);
  ::close(output[1]);
  int error = 0;
  ssize_t got;
  do got = ::read(report[0], &error, sizeof error); while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == sizeof error) {
    ::waitpid(child, nullptr, 0);
    ::close(input[1]);
    ::close(output[0]);
    return base::fail(std::strerror(error));
  }
  for (int end : {input[1], output[0]}) ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
  pipes = {.to_child = input[1], .from_child = output[0]};
  return child;
}

// How one child's run ended.
struct ChildRun {
  int status = 0;
  bool stopped = false;      // by a stop signal to the supervisor
  bool output_gone = false;  // the client no longer reads its output
};

// Relays between the client and the child, in blocks, until the child
// ends; then takes in what the child wrote before it ended.
class ChildRelay {
 public:
  ChildRelay(SupervisedRelay& relay, ChildPipes& pipes, bool& input_ended)
      : relay_(relay), pipes_(pipes), input_ended_(input_ended), buffer_(kRelayBlock) {}

  ChildRun run(pid_t child, int pidfd, SignalWatch& watch, const std::filesystem::path& root) {
    ChildRun run;
    while (true) {
      // The client's input ended and all of it went on: the child reads
      // its end, answers what it has and exits.
      if (input_ended_ && relay_.for_child().empty()) pipes_.close_to_child();
      const bool take_input = !input_ended_ && relay_.for_child().size() < kMostWaitingForChild;
      const bool give_input = pipes_.to_child >= 0 && !relay_.for_child().empty();
      pollfd watched[6] = {{watch.fd(), POLLIN, 0},
                           {pidfd, POLLIN, 0},
                           {take_input ? 0 : -1, POLLIN, 0},
                           {pipes_.from_child, POLLIN, 0},
                           {give_input ? pipes_.to_child : -1, POLLOUT, 0},
                           // Only errors are asked for: a pipe whose reader left reports one.
                           {run.output_gone ? -1 : 1, 0, 0}};
      int ready = ::poll(watched, 6, pidfd >= 0 ? -1 : 1000);
      if (ready < 0 && errno == EINTR) continue;
      if ((watched[0].revents & POLLIN) && watch.take_stop()) {
        // The child ends as any stopped server does: it finishes what it
        // serves, and is killed only between two writes.
        (void)terminate_between_writes(child, root, kChildStopGrace);
        ::waitpid(child, &run.status, 0);
        take_last_output(run);
        run.stopped = true;
        return run;
      }
      if (watched[3].revents != 0) take_output(run);
      if (watched[2].revents != 0) take_input_block();
      if (watched[4].revents != 0) give_input_block();
      if ((watched[5].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) client_output_gone(run);
      if ((watched[1].revents != 0 || pidfd < 0) && ::waitpid(child, &run.status, WNOHANG) == child) {
        take_last_output(run);
        return run;
      }
    }
  }

 private:
  void take_output(ChildRun& run) {
    ssize_t got = ::read(pipes_.from_child, buffer_.data(), buffer_.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      pipes_.close_from_child();
      return;
    }
    const std::string passed = relay_.child_bytes(std::string_view(buffer_.data(), static_cast<size_t>(got)));
    if (!run.output_gone && !write_whole(1, passed)) client_output_gone(run);
  }

  // What the ended child left in its pipe: all there, never waited for
  // (a process it started may still hold the pipe open).
  void take_last_output(ChildRun& run) {
    while (pipes_.from_child >= 0) {
      pollfd readable{pipes_.from_child, POLLIN, 0};
      if (::poll(&readable, 1, 0) <= 0) break;
      take_output(run);
    }
    pipes_.close_from_child();
    pipes_.close_to_child();
  }

  void take_input_block() {
    ssize_t got = ::read(0, buffer_.data(), buffer_.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      input_ended_ = true;
      return;
    }
    relay_.client_bytes(std::string_view(buffer_.data(), static_cast<size_t>(got)));
  }

  void give_input_block() {
    const std::string_view waiting = relay_.for_child();
    ssize_t put = ::write(pipes_.to_child, waiting.data(), waiting.size());
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The child closed its input: it is ending, and its end is seen next.
    if (put <= 0) {
      pipes_.close_to_child();
      return;
    }
    relay_.child_took(static_cast<size_t>(put));
  }

  // Nobody reads the child's answers: its output is closed, so that it
  // sees its reader gone and ends as a server whose client left does.
  void client_output_gone(ChildRun& run) {
    run.output_gone = true;
    pipes_.close_from_child();
    pipes_.close_to_child();
  }

  SupervisedRelay& relay_;
  ChildPipes& pipes_;
  bool& input_ended_;
  std::vector<char> buffer_;
};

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

std::string supervised_restart_reply_text() {
  return "The Corvane MCP server stopped (it crashed or was killed) before answering this request and is being "
         "restarted; the request may or may not have taken effect. Send it again in a few seconds; if it stops the "
         "server again, this request is the likely cause.";
}

std::string supervised_give_up_text(std::uint32_t quick_deaths, const std::filesystem::path& log) {
  return fmt::format(
      "Corvane MCP server stopped within seconds of its start {} times in a row and is not started again: this "
      "session has ended. The server's log is {}; fix the cause (or run `cvn watch` to reindex), then restart "
      "`cvn mcp`.",
      quick_deaths, base::lossy_utf8(log.native()));
}

std::string supervised_ended_reply_text() {
  return "The Corvane MCP server ended before answering this request; the request may or may not have taken "
         "effect, and this session has ended.";
}

base::Status run_restart_supervisor(const SupervisorOptions& options) {
  SignalWatch storage;
  auto watch = SignalWatch::open(storage);
  if (!watch) {
    remove_own_pid_file(options.pid_file);
    return base::fail(watch.error());
  }
  // A client gone from the other end of a pipe must not end the relay by
  // a signal: the write fails, and the relay sees the client gone.
  ::signal(SIGPIPE, SIG_IGN);
  const std::filesystem::path root = options.pid_file.parent_path().parent_path();
  const std::filesystem::path log = options.pid_file.parent_path() / "mcp.log";
  SupervisedRelay relay;
  bool input_ended = false;
  // The requests a child left unanswered get their error replies, after
  // the rest of what it wrote.
  auto close_child = [&](std::string_view message) { (void)write_whole(1, relay.child_ended(message)); };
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
  // Every request waiting, sent already or still unread in the client's
  // input, is answered, so no client waits for a server that never comes.
  auto give_up = [&](const std::string& text, const std::string& error) -> base::Status {
    if (!input_ended) take_input_already_sent(0, relay.account());
    close_child(text);
    eprintln("cvn: " + text);
    notify("error", text);
    remove_own_pid_file(options.pid_file);
    return base::fail(error);
  };
  std::uint32_t crashes = 0;
  std::uint32_t quick_deaths = 0;
  std::string last_end;
  while (true) {
    if (crashes > 0) {
      if (input_closed()) return client_gone(last_end);
      // The delay is a wait on the signals and the client's input too: a
      // stop request is never left unanswered until the next child starts,
      // and a client that leaves is not kept waiting for. What the client
      // sends meanwhile stays in its pipe for the next child.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(restart_delay_seconds(crashes));
      bool watch_input = !input_ended;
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
    ChildPipes pipes;
    auto child = spawn_child(options.child_argv, (*watch)->child_mask(), pipes);
    if (!child) {
      std::string error = child.error().one_line();
      eprintln("cvn: failed to spawn MCP server: " + error);
      notify("error", "Corvane MCP server failed to spawn: " + error);
      ++crashes;
      if (++quick_deaths >= kQuickDeathsToGiveUp || crashes > kGiveUpAfter)
        return give_up(fmt::format("Corvane MCP server failed to spawn {} times in a row — giving up.", crashes),
                       "MCP server failed to spawn: " + error);
      continue;
    }
    relay.child_started();
    auto started = std::chrono::steady_clock::now();
    const int pidfd = open_pidfd(*child);
    ChildRun run = ChildRelay(relay, pipes, input_ended).run(*child, pidfd, **watch, root);
    if (pidfd >= 0) ::close(pidfd);
    const int status = run.status;
    // Asked to stop: the client is told by the end of its stream.
    if (run.stopped) return finish();
    // Nobody reads what a server would answer.
    if (run.output_gone) return finish();
    if ((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
        (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM))) {
      if (relay.in_flight() > 0) close_child(supervised_ended_reply_text());
      return finish();
    }

    std::string description = WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status)) : "signal";
    // Ended by a new server of the project, which now serves it: starting
    // ours again would only end that one in turn.
    if (LivePid replacement = read_live_pid(root);
        replacement.alive && replacement.pid != *child && replacement.pid != ::getpid()) {
      std::string text = fmt::format(
          "Corvane MCP server was replaced by a new instance for this project (pid {}) — this session ends.",
          replacement.pid);
      close_child(supervised_ended_reply_text());
      eprintln("cvn: " + text);
      notify("warning", text);
      return finish();
    }
    if (input_closed()) {
      close_child(supervised_ended_reply_text());
      return client_gone(description);
    }
    last_end = description;

    auto ran = std::chrono::steady_clock::now() - started;
    quick_deaths = ran < kQuickDeath ? quick_deaths + 1 : 0;
    if (quick_deaths >= kQuickDeathsToGiveUp)
      return give_up(supervised_give_up_text(quick_deaths, log),
                     fmt::format("MCP server exited ({}) within seconds of its start {} times in a row", description,
                                 quick_deaths));
    if (ran < kLongRun) {
      if (++crashes > kGiveUpAfter)
        return give_up(
            "Corvane MCP server crashed 50 times in a row — giving up. Restart `cvn mcp` or run `cvn watch` to "
            "reindex.",
            "MCP server crashed too many times consecutively");
    } else {
      crashes = 0;
    }
    close_child(supervised_restart_reply_text());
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
