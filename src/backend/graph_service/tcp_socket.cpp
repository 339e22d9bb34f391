// TCP helpers of the graph service client; see tcp_socket.h.
#include "backend/graph_service/tcp_socket.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace backend {

namespace {

// Runs a non-blocking socket under absolute deadlines: each operation tries its system call, waits
// in poll when the socket is not ready, and tries again. The time left is computed anew before
// each bounded wait, so interruptions and repeated waits don't extend the deadline. tcp_connect
// hands an open descriptor to the caller, and the read and write functions leave it open even when
// they fail.
int milliseconds_left(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(left.count(), 60'000));
}

// Waits for the events; false when the deadline passed first.
base::Result<bool> wait_for(int fd, short events, Deadline deadline) {
  for (;;) {
    // At most 60 seconds per round, which keeps the value within poll's int; a longer deadline
    // simply takes more rounds. Once the deadline has passed the wait is 0, so a socket that is
    // already ready still counts as ready.
    int wait = milliseconds_left(deadline);
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, wait);
    // Also true for an error or hang-up event; the caller's next system call on the socket then
    // tells which.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return base::fail("poll failed: {}", std::strerror(errno));
    if (ready == 0 && wait == 0) return false;
  }
}

base::Result<int> connect_one(const addrinfo& address, Deadline deadline) {
  int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (fd < 0) return base::fail("socket failed: {}", std::strerror(errno));
  // The message is built from errno before close runs, which could change errno.
  auto give_up = [fd](std::string message) {
    ::close(fd);
    return base::fail(std::move(message));
  };
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    // On a non-blocking socket this errno means the connection is still being made.
    if (errno != EINPROGRESS) return give_up(std::strerror(errno));
    auto ready = wait_for(fd, POLLOUT, deadline);
    if (!ready) return give_up(ready.error().message());
    if (!*ready) return give_up("connection timed out");
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only says that the attempt has ended; SO_ERROR says whether it succeeded.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return give_up(std::strerror(errno));
    if (error != 0) return give_up(std::strerror(error));
  }
  // Turns off Nagle's algorithm, so a short command is sent without waiting for earlier data to be
  // acknowledged. The result is ignored, as the connection works without it.
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

base::Result<int> tcp_connect(const std::string& host, std::uint16_t port, Deadline deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); status != 0)
    return base::fail("Could not resolve the graph service host {}: {}", host, ::gai_strerror(status));
  std::string last_error = "no address";
  // Tries the addresses in the resolver's order until one connects. They share one deadline, so
  // time spent on one is lost to the next.
  for (addrinfo* address = found; address != nullptr; address = address->ai_next) {
    auto fd = connect_one(*address, deadline);
    if (fd) {
      ::freeaddrinfo(found);
      return fd;
    }
    last_error = fd.error().message();
  }
  ::freeaddrinfo(found);
  return base::fail("Could not connect to the graph service at {}:{}: {}", host, port, last_error);
}

base::Status write_all(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    // May take only part of the bytes, hence the loop; after a failure some may already have been
    // sent. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto ready = wait_for(fd, POLLOUT, deadline);
      if (!ready) return std::unexpected(ready.error());
      if (!*ready) return base::fail("timed out while sending to the graph service");
      continue;
    }
    return base::fail("Connection to the graph service lost while sending: {}", std::strerror(errno));
  }
  return {};
}

namespace {

// What the socket holds now; none when a read would block.
base::Result<std::optional<std::string>> read_ready(int fd) {
  char buffer[16384];
  for (;;) {
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // Zero bytes mean the peer has closed, returned as a present but empty text. That differs from
    // the empty optional below, which means try later.
    if (got >= 0) return std::optional<std::string>(std::string(buffer, static_cast<std::size_t>(got)));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<std::string>();
    return base::fail("Connection to the graph service lost: {}", std::strerror(errno));
  }
}

}  // namespace

base::Result<std::string> read_some(int fd, Deadline deadline) {
  for (;;) {
    auto ready = wait_for(fd, POLLIN, deadline);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return base::fail("timed out waiting for the graph service");
    auto bytes = read_ready(fd);
    if (!bytes) return std::unexpected(bytes.error());
    // Holds at most one buffer, 16384 bytes, so a large reply takes several calls. When poll
    // reported readiness but nothing could be read, the loop waits again.
    if (*bytes) return std::move(**bytes);
  }
}

base::Result<std::string> read_some_blocking(int fd) {
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    int ready = ::poll(&entry, 1, -1);
    if (ready < 0 && errno != EINTR) return base::fail("poll failed: {}", std::strerror(errno));
    if (ready <= 0) continue;
    auto bytes = read_ready(fd);
    if (!bytes) return std::unexpected(bytes.error());
    if (*bytes) return std::move(**bytes);
  }
}

}  // namespace backend
