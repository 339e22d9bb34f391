// The pipelined, self-reconnecting graph service connection; see
// redis_connection.h.
//
// Locking: `write_mutex_` is held while (re)connecting and while one
// command is written, so commands reach the wire in the order their
// replies are queued; `queue_mutex_` guards the queue of waiting requests
// and the broken flag, and is never held across a system call. The reader
// thread only reads the socket; the descriptor is closed by whoever holds
// `write_mutex_`, after the reader was joined.
#include "backend/graph_service/redis_connection.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "backend/graph_service/resp_codec.h"

namespace backend {

namespace {

// One request's slot for its reply, shared by the caller and the queue so
// that a caller who gave up leaves nothing dangling.
struct PendingReply {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<std::expected<ReplyValue, base::Error>> result;

  void deliver(std::expected<ReplyValue, base::Error> outcome) {
    {
      std::lock_guard lock(mutex);
      result = std::move(outcome);
    }
    ready.notify_all();
  }
};

RequestResult timed_out() {
  return std::unexpected(RequestFailure{RequestFailure::Kind::timed_out, base::Error("request timed out")});
}

RequestResult client_error(base::Error error) {
  return std::unexpected(RequestFailure{RequestFailure::Kind::client_error, std::move(error)});
}

// Sends PING on a fresh socket and waits for any reply that is not an
// error, so that only a peer that speaks the protocol counts as connected.
base::Status handshake(int fd, Deadline deadline) {
  if (auto sent = write_all(fd, format_command({"PING"}), deadline); !sent) return sent;
  RespReader reader;
  for (;;) {
    auto bytes = read_some(fd, deadline);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->empty()) return base::fail("the graph service closed the connection before answering");
    reader.feed(*bytes);
    auto reply = reader.next();
    if (!reply) return std::unexpected(reply.error());
    if (!*reply) continue;
    if ((*reply)->error_reply) return base::fail("the graph service refused the client: {}", *(*reply)->error_reply);
    return {};
  }
}

}  // namespace

class RedisConnection::Core {
 public:
  explicit Core(RedisSettings settings) : settings_(std::move(settings)) {}

  ~Core() {
    std::lock_guard write(write_mutex_);
    drop_connection();
  }

  const RedisSettings& settings() const { return settings_; }

  base::Status open() {
    std::lock_guard write(write_mutex_);
    return connect(std::chrono::steady_clock::now() + settings_.connect_timeout);
  }

  RequestResult request(const std::vector<std::string_view>& arguments, Deadline deadline) {
    auto pending = std::make_shared<PendingReply>();
    std::string wire = format_command(arguments);
    {
      std::unique_lock write(write_mutex_, std::defer_lock);
      if (!write.try_lock_until(deadline)) return timed_out();
      if (!enqueue(pending)) {
        if (auto connected = connect(deadline); !connected) {
          if (std::chrono::steady_clock::now() >= deadline) return timed_out();
          return client_error(connected.error());
        }
        if (!enqueue(pending)) return client_error(base::Error("Connection to the graph service lost"));
      }
      if (auto written = write_all(fd_, wire, deadline); !written) {
        // The stream may hold half a command now: cut it, so that the
        // reader answers every waiting request with the loss.
        ::shutdown(fd_, SHUT_RDWR);
        if (std::chrono::steady_clock::now() >= deadline) return timed_out();
        return client_error(written.error());
      }
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->ready.wait_until(lock, deadline, [&] { return pending->result.has_value(); })) return timed_out();
    if (!*pending->result) return client_error(pending->result->error());
    return std::move(**pending->result);
  }

 private:
  // Queues the request unless the connection is known to be broken.
  bool enqueue(const std::shared_ptr<PendingReply>& pending) {
    std::lock_guard queue(queue_mutex_);
    if (broken_) return false;
    waiting_.push_back(pending);
    return true;
  }

  // Answers every waiting request with the error and marks the connection
  // broken, in one step, so that no request is queued on a dead reader.
  void fail_waiting(const base::Error& error) {
    std::deque<std::shared_ptr<PendingReply>> taken;
    {
      std::lock_guard queue(queue_mutex_);
      broken_ = true;
      taken.swap(waiting_);
    }
    for (auto& pending : taken) pending->deliver(std::unexpected(error));
  }

  // Caller holds write_mutex_.
  void drop_connection() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Caller holds write_mutex_.
  base::Status connect(Deadline deadline) {
    drop_connection();
    Deadline bounded = std::min(deadline, std::chrono::steady_clock::now() + settings_.connect_timeout);
    auto fd = tcp_connect(settings_.host, settings_.port, bounded);
    if (!fd) return std::unexpected(fd.error());
    if (auto greeted = handshake(*fd, bounded); !greeted) {
      ::close(*fd);
      return base::fail("Could not connect to the graph service at {}:{}: {}", settings_.host, settings_.port,
                        greeted.error().message());
    }
    fd_ = *fd;
    {
      std::lock_guard queue(queue_mutex_);
      broken_ = false;
    }
    reader_ = std::thread([this, descriptor = fd_] { read_loop(descriptor); });
    return {};
  }

  void read_loop(int fd) {
    RespReader reader;
    for (;;) {
      auto bytes = read_some_blocking(fd);
      if (!bytes) return fail_waiting(bytes.error());
      if (bytes->empty()) return fail_waiting(base::Error("Connection to the graph service closed by the peer"));
      reader.feed(*bytes);
      for (;;) {
        auto reply = reader.next();
        if (!reply) return fail_waiting(reply.error());
        if (!*reply) break;
        std::shared_ptr<PendingReply> owner;
        {
          std::lock_guard queue(queue_mutex_);
          if (!waiting_.empty()) {
            owner = std::move(waiting_.front());
            waiting_.pop_front();
          }
        }
        if (!owner) return fail_waiting(base::Error("Redis protocol error: a reply that no request asked for"));
        if ((*reply)->error_reply) owner->deliver(std::unexpected(base::Error(*(*reply)->error_reply)));
        else owner->deliver(std::move(*(*reply)->value));
      }
    }
  }

  RedisSettings settings_;
  std::timed_mutex write_mutex_;
  int fd_ = -1;         // guarded by write_mutex_
  std::thread reader_;  // guarded by write_mutex_
  std::mutex queue_mutex_;
  std::deque<std::shared_ptr<PendingReply>> waiting_;  // guarded by queue_mutex_
  bool broken_ = true;                                 // guarded by queue_mutex_
};

base::Result<RedisConnection> RedisConnection::open(const RedisSettings& settings) {
  auto core = std::make_shared<Core>(settings);
  if (auto opened = core->open(); !opened) return std::unexpected(opened.error());
  return RedisConnection(std::move(core));
}

RequestResult RedisConnection::request(const std::vector<std::string_view>& arguments, Deadline deadline) const {
  return core_->request(arguments, deadline);
}

const RedisSettings& RedisConnection::settings() const { return core_->settings(); }

}  // namespace backend
