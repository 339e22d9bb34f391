// RedisConnection: a shared, self-reconnecting connection to the graph
// service (a Redis-protocol server).
//
// A handle is cheap to copy; every copy shares the one live connection.
// Requests from any number of threads are pipelined over it: each command
// is written in turn and its reply is matched to it in order by the one
// reader thread of the connection. A caller whose deadline passes stops
// waiting; its reply is still read off the wire and dropped, so the
// connection stays usable. When the connection fails, every request still
// waiting on it is answered with the error (a request is never sent again)
// and the next request connects anew.
//
// Establishing a connection means a TCP connection and a PING answered by
// the service, so a peer that accepts and hangs up at once, or refuses the
// client, does not count as connected.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "backend/graph_service/redis_address.h"
#include "backend/graph_service/reply_value.h"
#include "backend/graph_service/tcp_socket.h"
#include "base/error.h"

namespace backend {

// Why a request has no reply: the client's error (an error reply of the
// service, a lost or refused connection, a protocol error), or the
// deadline passed first.
struct RequestFailure {
  enum class Kind { client_error, timed_out };
  Kind kind = Kind::client_error;
  base::Error error;
};

using RequestResult = std::expected<ReplyValue, RequestFailure>;

class RedisConnection {
 public:
  // Connects at once; the error of that first connection when it fails.
  static base::Result<RedisConnection> open(const RedisSettings& settings);

  // Sends one command of bulk-string arguments and waits for its reply
  // until the deadline, connecting again first when the last connection
  // was lost.
  RequestResult request(const std::vector<std::string_view>& arguments, Deadline deadline) const;

  const RedisSettings& settings() const;

  class Core;

 private:
  explicit RedisConnection(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  std::shared_ptr<Core> core_;
};

}  // namespace backend
