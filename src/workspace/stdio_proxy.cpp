#include "workspace/stdio_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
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

// Standard input to the socket until input ends or `stop_fd` is readable;
// then the socket is shut down for writing so the daemon reads its end.
void copy_input(int in_fd, int connection, int stop_fd, std::atomic<bool>& ended) {
  char buffer[kBufferSize];
  while (true) {
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) break;
    ssize_t got = ::read(in_fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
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

base::Status proxy_stdio_to_daemon(const std::filesystem::path& socket, int in_fd, int out_fd, int stop_fd) {
  auto connection = daemon::connect_unix(socket);
  if (!connection)
    return base::fail(connection.error().context("cannot connect to daemon at " + base::lossy_utf8(socket.native())));
  int stop[2];
  if (::pipe2(stop, O_CLOEXEC) != 0) {
    ::close(*connection);
    return base::fail("cannot create a pipe: {}", std::strerror(errno));
  }
  std::atomic<bool> input_ended{false};
  std::thread input(copy_input, in_fd, *connection, stop[0], std::ref(input_ended));

  // Output is written straight to the descriptor, so nothing waits in a
  // buffer: each chunk reaches the client as soon as it arrives.
  char buffer[kBufferSize];
  bool stopped = false;
  while (true) {
    pollfd ready[2] = {{*connection, POLLIN, 0}, {stop_fd, POLLIN, 0}};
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
    if (got <= 0 || !write_all(out_fd, buffer, static_cast<size_t>(got))) break;
  }
  // Asked to stop: the client is told by the end of its stream, not by the
  // notice of a daemon that hung up.
  if (!input_ended.load() && !stopped) {
    std::string notice = session_ended_notice();
    (void)write_all(out_fd, notice.data(), notice.size());
  }
  (void)!::write(stop[1], "x", 1);
  input.join();
  ::close(stop[0]);
  ::close(stop[1]);
  ::close(*connection);
  return {};
}

}  // namespace workspace
