#include "workspace/stdio_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "workspace/daemon_files.h"
#include "workspace/in_flight_requests.h"

namespace workspace {
namespace {

constexpr size_t kBufferSize = 8192;

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// What the client sent while the daemon has not answered yet: kept only
// until the daemon's first byte, the one proof that the session began.
class UnansweredInput {
 public:
  explicit UnansweredInput(std::string replayed) : bytes_(std::move(replayed)) {}
  void add(const char* data, size_t size) {
    std::lock_guard lock(mutex_);
    if (!answered_) bytes_.append(data, size);
  }
  void mark_answered() {
    std::lock_guard lock(mutex_);
    if (answered_) return;
    answered_ = true;
    bytes_.clear();
    bytes_.shrink_to_fit();
  }
  // The bytes when nothing was answered and something was sent.
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    if (answered_ || bytes_.empty()) return std::nullopt;
    return std::move(bytes_);
  }

 private:
  std::mutex mutex_;
  bool answered_ = false;
  std::string bytes_;
};

// Standard input to the socket until input ends, the daemon stops taking
// bytes, or `stop_fd` is readable; then the socket is shut down for writing
// so the daemon reads its end. `ended` says only that the client's input
// ended: a write refused by a daemon that died leaves the client connected,
// still owed its error replies and the notice.
void copy_input(int in_fd, int connection, int stop_fd, std::atomic<bool>& ended, UnansweredInput& unanswered,
                InFlightRequests& in_flight) {
  char buffer[kBufferSize];
  while (true) {
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) break;
    ssize_t got = ::read(in_fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Kept before the write: a write that fails on a daemon going away
    // must not lose the client's bytes.
    // Counted before the write too: the answer may come before the
    // write returns.
    if (got > 0) {
      unanswered.add(buffer, static_cast<size_t>(got));
      in_flight.client_bytes(std::string_view(buffer, static_cast<size_t>(got)));
    }
    if (got <= 0) {
      ended.store(true);
      break;
    }
    if (!write_all(connection, buffer, static_cast<size_t>(got))) break;
  }
  ::shutdown(connection, SHUT_WR);
}

}  // namespace

// Bounded, so a client that writes on for ever cannot keep the relay here.
void take_input_already_sent(int in_fd, InFlightRequests& in_flight) {
  constexpr size_t kMostTaken = 64u * 1024u * 1024u;
  char buffer[kBufferSize];
  for (size_t taken = 0; taken < kMostTaken;) {
    pollfd ready{in_fd, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return;
    ssize_t got = ::read(in_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    in_flight.client_bytes(std::string_view(buffer, static_cast<size_t>(got)));
    taken += static_cast<size_t>(got);
  }
}

std::string session_ended_notice() {
  nlohmann::json notice = {
      {"jsonrpc", "2.0"},
      {"method", "notifications/message"},
      {"params",
       {{"data",
         "Corvane session ended unexpectedly. (If you saw this after an idle period, the daemon auto-shut-down — "
         "clicking Reconnect should restore it.)"},
        {"level", "error"},
        {"logger", "corvane"}}}};
  return notice.dump() + "\n";
}

std::string daemon_gone_reply_text() {
  return "The project's daemon ended before answering this request (it exited or was killed); the request may or "
         "may not have taken effect. Reconnect the MCP server to start a new session.";
}

std::string daemon_hung_reply_text(std::chrono::milliseconds bound) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
  return "The project's daemon sent nothing for " + std::to_string(seconds) +
         "s while this request waited, and the system shows it stopped; the request may or may not have taken effect, "
         "and a late answer to it will not be delivered.";
}

base::Result<ProxyEnd> proxy_stdio_session(const std::filesystem::path& socket, const ProxyOptions& options) {
  auto connection = daemon::connect_unix(socket);
  if (!connection)
    return base::fail(connection.error().context("cannot connect to daemon at " + base::lossy_utf8(socket.native())));
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    ::close(*connection);
    return base::fail("cannot create a pipe: {}", std::strerror(errno));
  }
  UnansweredInput unanswered(options.replay);
  InFlightRequests in_flight;
  in_flight.client_bytes(options.replay);
  // A daemon gone before the replay is read fails the write; the loop
  // below then sees it hang up, and the bytes are still held.
  (void)write_all(*connection, options.replay.data(), options.replay.size());
  std::atomic<bool> input_ended{false};
  std::thread input(copy_input, options.in_fd, *connection, stop[0], std::ref(input_ended), std::ref(unanswered),
                    std::ref(in_flight));

  // Output is written straight to the descriptor, so nothing waits in a
  // buffer: each chunk reaches the client as soon as it arrives.
  char buffer[kBufferSize];
  bool stopped = false;
  bool client_gone = false;  // its standard output no longer takes bytes
  ProxyEnd end;
  // With a hang bound the loop wakes now and then to look for requests
  // that waited past it; a coarse tick is enough for a bound of seconds.
  const int tick_ms =
      options.hang_bound ? static_cast<int>(std::clamp<std::int64_t>(options.hang_bound->count() / 4, 10, 1000)) : -1;
  auto daemon_last_sent = InFlightRequests::Clock::now();
  // A daemon that sends nothing may be busy for this very client (a build
  // or a plan's wait with a long limit of its own), so silence alone is no
  // hang: only a daemon the system shows stopped is given up on.
  const pid_t daemon_pid = daemon::peer_pid(*connection);
  while (true) {
    pollfd ready[2] = {{*connection, POLLIN, 0}, {options.stop_fd, POLLIN, 0}};
    const int polled = ::poll(ready, 2, tick_ms);
    if (polled < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready[1].revents != 0) {
      stopped = true;
      break;
    }
    const auto now = InFlightRequests::Clock::now();
    // Only a daemon silent for the whole bound and stopped counts as hung:
    // one that still answers others is slow on this request, and one that
    // runs may still be working on it.
    if (options.hang_bound && now - daemon_last_sent >= *options.hang_bound && daemon::process_is_stopped(daemon_pid)) {
      const std::string replies =
          in_flight.overdue_replies(now, *options.hang_bound, daemon_hung_reply_text(*options.hang_bound));
      if (!replies.empty()) {
        // Answered now: these bytes must never go again to a new daemon.
        unanswered.mark_answered();
        end.requests_timed_out += static_cast<size_t>(std::count(replies.begin(), replies.end(), '\n')) -
                                  (replies.front() == '\n' ? 1 : 0);
        if (!write_all(options.out_fd, replies.data(), replies.size())) {
          client_gone = true;
          break;
        }
      }
    }
    if (polled == 0) continue;
    ssize_t got = ::read(*connection, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    unanswered.mark_answered();
    daemon_last_sent = now;
    // Unchanged, but for late answers to requests answered above.
    const std::string passed = in_flight.relay_daemon_bytes(std::string_view(buffer, static_cast<size_t>(got)));
    if (!write_all(options.out_fd, passed.data(), passed.size())) {
      client_gone = true;
      break;
    }
  }
  const bool input_open = !input_ended.load();
  (void)!::write(stop[1], "x", 1);
  input.join();
  ::close(stop[0]);
  ::close(stop[1]);
  ::close(*connection);
  if (!stopped && options.hand_back_unanswered) end.unanswered = unanswered.take();
  // Asked to stop: the client is told by the end of its stream, not by the
  // notice of a daemon that hung up.
  if (end.unanswered || stopped) return end;
  if (client_gone) {
    if (input_open) {
      std::string notice = session_ended_notice();
      (void)write_all(options.out_fd, notice.data(), notice.size());
    }
    return end;
  }
  // The daemon closed the connection. After the client's end of input it
  // does so once every request is answered; before it, or with requests
  // still waiting, it exited or was killed. Each request it took and never
  // answered is answered here, so the client stops waiting for it; a line
  // the daemon left half written is ended first, or the replies would
  // join it.
  if (input_open && !options.session_resumes) take_input_already_sent(options.in_fd, in_flight);
  const size_t waiting = in_flight.count();
  if (!input_open && waiting == 0) return end;
  if (options.session_resumes) {
    end.daemon_hung_up = true;
    end.requests_in_flight = waiting;
    return end;
  }
  std::string closing = in_flight.daemon_line_open() ? "\n" : "";
  closing += in_flight.error_replies(daemon_gone_reply_text());
  if (input_open) closing += session_ended_notice();
  (void)write_all(options.out_fd, closing.data(), closing.size());
  end.daemon_hung_up = true;
  end.requests_in_flight = waiting;
  return end;
}

base::Status proxy_stdio_to_daemon(const std::filesystem::path& socket, int in_fd, int out_fd, int stop_fd) {
  auto ended = proxy_stdio_session(socket, {.in_fd = in_fd, .out_fd = out_fd, .stop_fd = stop_fd});
  if (!ended) return base::fail(ended.error());
  return {};
}

}  // namespace workspace
