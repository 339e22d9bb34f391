#include "workspace/stdio_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "workspace/daemon_files.h"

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

// Standard input to the socket until input ends or `stop_fd` is readable;
// then the socket is shut down for writing so the daemon reads its end.
void copy_input(int in_fd, int connection, int stop_fd, std::atomic<bool>& ended, UnansweredInput& unanswered) {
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
    if (got > 0) unanswered.add(buffer, static_cast<size_t>(got));
    if (got <= 0 || !write_all(connection, buffer, static_cast<size_t>(got))) break;
  }
  ended.store(true);
  ::shutdown(connection, SHUT_WR);
}

}  // namespace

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
  // A daemon gone before the replay is read fails the write; the loop
  // below then sees it hang up, and the bytes are still held.
  (void)write_all(*connection, options.replay.data(), options.replay.size());
  std::atomic<bool> input_ended{false};
  std::thread input(copy_input, options.in_fd, *connection, stop[0], std::ref(input_ended), std::ref(unanswered));

  // Output is written straight to the descriptor, so nothing waits in a
  // buffer: each chunk reaches the client as soon as it arrives.
  char buffer[kBufferSize];
  bool stopped = false;
  while (true) {
    pollfd ready[2] = {{*connection, POLLIN, 0}, {options.stop_fd, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready[1].revents != 0) {
      stopped = true;
      break;
    }
    ssize_t got = ::read(*connection, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) unanswered.mark_answered();
    if (got <= 0 || !write_all(options.out_fd, buffer, static_cast<size_t>(got))) break;
  }
  const bool input_open = !input_ended.load();
  (void)!::write(stop[1], "x", 1);
  input.join();
  ::close(stop[0]);
  ::close(stop[1]);
  ::close(*connection);
  ProxyEnd end;
  if (!stopped && options.hand_back_unanswered) end.unanswered = unanswered.take();
  // Asked to stop: the client is told by the end of its stream, not by the
  // notice of a daemon that hung up.
  if (!end.unanswered && input_open && !stopped) {
    std::string notice = session_ended_notice();
    (void)write_all(options.out_fd, notice.data(), notice.size());
  }
  return end;
}

base::Status proxy_stdio_to_daemon(const std::filesystem::path& socket, int in_fd, int out_fd, int stop_fd) {
  auto ended = proxy_stdio_session(socket, {.in_fd = in_fd, .out_fd = out_fd, .stop_fd = stop_fd});
  if (!ended) return base::fail(ended.error());
  return {};
}

}  // namespace workspace
