// The guarded accept path of the HTTP server module; see guarded_server.h.
#include "http_module/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace http_module {
namespace {

using Clock = std::chrono::steady_clock;

// Longest request head collected before the library is left to judge it
// (it answers an over-long line or header block with 400 or 414).
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;

constexpr std::string_view kTimedOut =
    "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 38\r\n"
    "Connection: close\r\n\r\nthe request headers took too long (408)";
// The length is counted by hand: "server busy" is 11 bytes, so a changed text needs a changed
// Content-Length.
constexpr std::string_view kBusy =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 11\r\n"
    "Connection: close\r\n\r\nserver busy";

void close_connection(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

// A last word before closing, never waiting for a client that reads nothing.
void refuse(int fd, std::string_view answer) {
  (void)::send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  close_connection(fd);
}

// A blank line ends the head, with CRLF or bare LF line ends. The search covers all the buffered
// bytes, so an end split between two reads is still found.
bool head_complete(std::string_view bytes) {
  return bytes.find("\r\n\r\n") != std::string_view::npos || bytes.find("\n\n") != std::string_view::npos;
}

// Rounds up, because 300 microseconds cut down to 0 ms would make poll() return at once, again and
// again, until the deadline passed. The cap keeps the count within an int; a watcher woken early
// by it just works out its next wait afresh.
int poll_millis(Clock::duration left) {
  if (left <= Clock::duration::zero()) return 0;
  auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(millis, 60'000));
}

bool wait_for(int fd, short events, int millis) {
  pollfd entry{fd, events, 0};
  int rc;
  do rc = ::poll(&entry, 1, millis);
  while (rc < 0 && errno == EINTR);
  // An error or hang-up on the socket counts as ready too; the recv or send that follows then
  // reports it.
  return rc > 0;
}

// For an address that is neither IPv4 nor IPv6, ip becomes empty and port keeps the caller's
// value.
void address_text(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// One request's view of a connection: the bytes the watcher already read
// come first. Until the head is parsed, no read waits past its deadline.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string buffered, Clock::time_point head_deadline, std::chrono::milliseconds read_timeout,
                   std::chrono::milliseconds write_timeout)
      : fd_(fd),
        buffer_(std::move(buffered)),
        head_deadline_(head_deadline),
        read_timeout_(read_timeout),
        write_timeout_(write_timeout) {}

  // Called from serve_one's callback once the library has parsed the headers. From then on a body
  // read is bounded by the read timeout alone, so a long upload is not cut off by the head
  // deadline.
  void head_read() { in_head_ = false; }
  // What was read past this request (a pipelined next one).
  std::string leftover() const { return buffer_.substr(offset_); }

  // Buffered bytes must be checked first: they have already left the kernel, so poll() would not
  // report them and the stream would wait for data it holds.
  bool is_readable() const override { return offset_ < buffer_.size() || wait_readable(); }
  bool is_writable() const override {
    return wait_for(fd_, POLLOUT, static_cast<int>(write_timeout_.count()));
  }

  ssize_t read(char* ptr, size_t size) override {
    // The socket is read only once the buffer is used up, so bytes are handed out in the order
    // they came. A failed or ended read leaves the buffer empty, with offset_ at 0.
    if (offset_ >= buffer_.size()) {
      if (!wait_readable()) return -1;
      buffer_.resize(kReadChunk);
      offset_ = 0;
      ssize_t n;
      do n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      while (n < 0 && errno == EINTR);
      buffer_.resize(n > 0 ? static_cast<size_t>(n) : 0);
      if (n <= 0) return n;
    }
    const size_t count = std::min(size, buffer_.size() - offset_);
    std::memcpy(ptr, buffer_.data() + offset_, count);
    offset_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    // May send less than size and returns the count taken. Without MSG_NOSIGNAL, writing to a
    // client that has gone would raise SIGPIPE, which ends the process by default.
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) address_text(address, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) address_text(address, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // While the head is being read, the shorter of the read timeout and the time left counts: with a
  // 5 s timeout and 2 s to the deadline, it waits 2 s. Once the deadline has passed it fails
  // without polling.
  bool wait_readable() const {
    Clock::duration limit = read_timeout_;
    if (in_head_) {
      const Clock::duration left = head_deadline_ - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      limit = std::min(limit, left);
    }
    return wait_for(fd_, POLLIN, poll_millis(limit));
  }

  int fd_;
  std::string buffer_;
  // Bytes of buffer_ already handed to the library; never more than buffer_.size(), which
  // leftover() and read() rely on.
  size_t offset_ = 0;
  bool in_head_ = true;
  Clock::time_point head_deadline_;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds write_timeout_;
};

// The library's task queue, run inline: the accept loop's task is our
// process_and_close_socket, which only hands the socket on.
class InlineQueue final : public httplib::TaskQueue {
 public:
  explicit InlineQueue(std::function<void()> on_shutdown) : on_shutdown_(std::move(on_shutdown)) {}
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override { on_shutdown_(); }

 private:
  std::function<void()> on_shutdown_;
};

// Parts of a millisecond are dropped: 1 s and 500,000 µs give 1500 ms, while 0 s and 999 µs give
// 0.
std::chrono::milliseconds millis_of(time_t seconds, time_t micros) {
  return std::chrono::milliseconds(seconds * 1000 + micros / 1000);
}

}  // namespace

GuardedServer::GuardedServer() {
  // The library calls this when its accept loop starts and shuts the queue down when the loop
  // ends, so the threads live just as long as the loop. The library owns the returned queue and
  // deletes it.
  new_task_queue = [this] {
    start_threads();
    return new InlineQueue([this] { stop_threads(); });
  };
}

GuardedServer::~GuardedServer() { stop_threads(); }

// Despite its name, this does not serve the request: the socket now belongs to the Connection, and
// whichever step holds that last closes it. A new connection has no separate idle limit, so
// idle_until equals the deadline.
bool GuardedServer::process_and_close_socket(socket_t sock) {
  const auto now = Clock::now();
  Connection connection;
  connection.fd = sock;
  connection.deadline = now + head_deadline_;
  connection.idle_until = connection.deadline;
  wait(std::move(connection));
  return true;
}

void GuardedServer::start_threads() {
  std::lock_guard lock(mutex_);
  if (started_) return;
  started_ = true;
  stopping_ = false;
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  watcher_ = std::thread([this] { watch_heads(); });
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown. 4 cores give 8 workers, 16 give
  // 15.
  const std::size_t count = std::max(8u, cores > 0 ? cores - 1 : 0u);
  for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
}

// Runs from the queue's shutdown and again from the destructor; started_ makes the second call
// return at once. The joins happen without the mutex, since the watcher and the workers need it to
// see stopping_.
void GuardedServer::stop_threads() {
  {
    std::lock_guard lock(mutex_);
    if (!started_) return;
    started_ = false;
    stopping_ = true;
  }
  ready_.notify_all();
  wake_watcher();
  if (watcher_.joinable()) watcher_.join();
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
  std::lock_guard lock(mutex_);
  for (auto& connection : incoming_) close_connection(connection.fd);
  for (auto& connection : queued_) close_connection(connection.fd);
  incoming_.clear();
  queued_.clear();
  // Closed only after the joins: a worker finishing a request may still call wait(), and the
  // watcher polls this descriptor.
  if (wake_fd_ >= 0) ::close(wake_fd_);
  wake_fd_ = -1;
}

void GuardedServer::wake_watcher() {
  if (wake_fd_ < 0) return;
  const std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

// Takes over the socket: on every path it is either stored for the watcher or closed here, so the
// caller must not use it afterwards. Workers and the accepting thread both come through here.
void GuardedServer::wait(Connection connection) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || !started_) {
      close_connection(connection.fd);
      return;
    }
    if (incoming_.size() >= kMaxWaiting) {
      refuse(connection.fd, kBusy);
      return;
    }
    incoming_.push_back(std::move(connection));
  }
  // The eventfd keeps its count until it is read, so a wake sent while the watcher is not yet in
  // poll() is not lost; that poll returns at once.
  wake_watcher();
}

void GuardedServer::watch_heads() {
  std::vector<Connection> waiting;
  std::vector<pollfd> polled;
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      for (auto& connection : incoming_) {
        // The limit holds for the watcher's own list as well as for incoming_. With 1,000 waiting
        // and 30 arriving, the first 24 are taken and the last 6 refused.
        if (waiting.size() >= kMaxWaiting) {
          refuse(connection.fd, kBusy);
          continue;
        }
        waiting.push_back(std::move(connection));
      }
      incoming_.clear();
    }
    // A kept-alive connection may bring its next head along already.
    auto ready = [&](Connection& connection) {
      return head_complete(connection.buffered) || connection.buffered.size() >= kMaxHeadBytes;
    };
    // Locks mutex_ itself, so it must not be called with the mutex held. Afterwards the connection
    // has been moved away or closed, and the caller has to drop its entry.
    auto hand_over = [&](Connection& connection) {
      std::unique_lock lock(mutex_);
      if (queued_.size() >= kMaxQueued) {
        lock.unlock();
        refuse(connection.fd, kBusy);
        return;
      }
      queued_.push_back(std::move(connection));
      lock.unlock();
      ready_.notify_one();
    };

    auto now = Clock::now();
    Clock::time_point next = Clock::time_point::max();
    polled.clear();
    polled.push_back({wake_fd_, POLLIN, 0});
    for (size_t i = 0; i < waiting.size();) {
      Connection& connection = waiting[i];
      if (ready(connection)) {
        hand_over(connection);
        // The last entry fills the gap and i stays put, so the moved one is examined next. It has
        // no pollfd yet, which keeps the two lists in step.
        waiting[i] = std::move(waiting.back());
        waiting.pop_back();
        continue;
      }
      // idle_until matters only until the first byte arrives; after that the head deadline alone
      // applies.
      next = std::min(next, connection.buffered.empty() ? std::min(connection.idle_until, connection.deadline)
                                                        : connection.deadline);
      polled.push_back({connection.fd, POLLIN, 0});
      ++i;
    }
    // With nothing waiting there is no deadline to meet, and only the eventfd ends the poll.
    const int timeout = next == Clock::time_point::max() ? -1 : poll_millis(next - now);
    int rc = ::poll(polled.data(), polled.size(), timeout);
    if (rc < 0 && errno != EINTR) break;
    if (polled[0].revents & POLLIN) {
      std::uint64_t count = 0;
      (void)!::read(wake_fd_, &count, sizeof count);
    }
    // The time is taken again because poll() may have slept for long; the earlier value would let
    // expired connections stay another round.
    now = Clock::now();
    // polled[k + 1] belongs to waiting[k]: nothing was reordered since.
    std::vector<Connection> kept;
    kept.reserve(waiting.size());
    for (size_t k = 0; k < waiting.size(); ++k) {
      Connection& connection = waiting[k];
      bool closed = false;
      if (rc > 0 && (polled[k + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
        char chunk[kReadChunk];
        ssize_t n;
        // MSG_DONTWAIT keeps one socket from stalling the watcher for all the others. Each gets a
        // single read of at most 16 KiB per round, and EAGAIN merely leaves it waiting.
        do n = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n > 0)
          connection.buffered.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
          closed = true;
      }
      if (closed) {
        close_connection(connection.fd);
        continue;
      }
      // Checked before the deadline, so a head completed by this very read is served even if time
      // has just run out.
      if (ready(connection)) {
        hand_over(connection);
        continue;
      }
      if (now >= connection.deadline || (connection.buffered.empty() && now >= connection.idle_until)) {
        // A started request is told why; an idle kept-alive one just ends.
        if (connection.buffered.empty()) close_connection(connection.fd);
        else refuse(connection.fd, kTimedOut);
        continue;
      }
      kept.push_back(std::move(connection));
    }
    waiting = std::move(kept);
  }
  for (auto& connection : waiting) close_connection(connection.fd);
}

void GuardedServer::work() {
  while (true) {
    Connection connection;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
      // Stopping comes before the queue: heads still queued are not served, and stop_threads
      // closes their sockets after the joins.
      if (stopping_) return;
      connection = std::move(queued_.front());
      queued_.pop_front();
    }
    serve_one(std::move(connection));
  }
}

void GuardedServer::serve_one(Connection connection) {
  ConnectionStream stream(connection.fd, std::move(connection.buffered), connection.deadline,
                          millis_of(read_timeout_sec_, read_timeout_usec_),
                          millis_of(write_timeout_sec_, write_timeout_usec_));
  // Told to the library before it answers, so that the response can announce the close. With a
  // maximum of 3, the request that finds served at 2 is the last.
  const bool last = connection.served + 1 >= keep_alive_max_count_;
  bool connection_closed = false;
  bool answered = false;
  try {
    // An exception leaving a worker's thread function would end the whole process; caught here, it
    // costs only this connection.
    answered = process_request(stream, last, connection_closed, [&](httplib::Request&) { stream.head_read(); });
  } catch (...) {
    answered = false;
  }
  if (!answered || connection_closed || last) {
    close_connection(connection.fd);
    return;
  }
  const auto now = Clock::now();
  Connection next;
  next.fd = connection.fd;
  // Pipelined bytes were already taken from the socket and would be lost if not passed on. If they
  // hold a whole head, the watcher queues it without polling.
  next.buffered = stream.leftover();
  next.served = connection.served + 1;
  next.deadline = now + head_deadline_;
  next.idle_until = now + std::chrono::seconds(keep_alive_timeout_sec_);
  wait(std::move(next));
}

}  // namespace http_module
