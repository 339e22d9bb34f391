// One MCP session over a pair of file descriptors: standard input and
// output of `cvn mcp`, or one accepted daemon socket connection.
//
// A reader thread frames the input into lines (line_reader.h) and reads
// each non-blank line as a JSON-RPC request (a JSON array as a batch of
// them). The protocol's quick methods run on the reader at once; tool calls
// go to the request pool (request_pool.h), a fixed set of threads with a
// bounded queue, under the request time-out; a request the queue cannot
// take is answered "server busy". Every request with an id gets exactly one
// answer (a batch one array of them) on the outgoing channel, except a
// tool call its client cancelled before the answer left: that one gets
// none, as MCP asks, and its work is told to stop (`RequestContext`). A single
// writer thread writes whole lines, so lines never interleave; answers
// leave in the order they are finished. A line that is not a request, not
// text or too long is answered -32700 and the session goes on.
//
// Answers a client does not read are bounded: while the channel holds more
// than `max_queued_answer_bytes`, the reader takes no further line, so the
// client's own writes wait instead of the server's memory growing.
//
// Lifetime: `start` once; the session object must outlive every request
// task, which `finish` guarantees by draining before it returns. The
// writer also carries other lines (server notifications) pushed on
// `channel()`. All members are thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "mcp/activity_signal.h"
#include "mcp/line_reader.h"
#include "mcp/method_handler.h"
#include "mcp/outgoing_channel.h"
#include "mcp/request_pool.h"

namespace mcp {

// Told of every request line of a carrier that keeps its own account of
// activity (the daemon's connections). Both calls run on the request's
// task, outside the request time-out: `request_started` before the line
// is read, `request_finished` once its answer is made, before it is sent.
// Called from many request threads at once.
class RequestObserver {
 public:
  virtual ~RequestObserver() = default;
  // Returns a token handed back to `request_finished`.
  virtual std::uint64_t request_started() = 0;
  virtual void request_finished(std::uint64_t token) = 0;
};

inline constexpr std::size_t default_max_queued_answer_bytes = 8u * 1024u * 1024u;

struct SessionOptions {
  // The limit of every request whose method names none of its own
  // (`MethodHandler::request_limit`).
  std::chrono::milliseconds request_timeout{std::chrono::seconds(120)};
  std::size_t max_line_bytes = max_client_line_bytes;
  std::size_t max_queued_answer_bytes = default_max_queued_answer_bytes;
  // Standard-input carrier only: the "Received"/"Sending" debug lines.
  bool log_traffic = true;
  // Must outlive the session's request tasks.
  std::shared_ptr<RequestObserver> observer;
  // The pool the session's tool calls run on, shared by every session of a
  // daemon; none: the session makes its own, one worker per processor.
  std::shared_ptr<RequestPool> pool;
};

// The answer to a request whose response could not be written as JSON.
inline constexpr const char* unserialisable_response_text = "Internal error: the response could not be written as JSON";
// The answer to a request the pool's queue could not take.
inline constexpr const char* server_busy_text = "server busy";

// The text of a response line; a response that cannot be written (text that
// is not UTF-8, a number JSON cannot hold) becomes a -32603 answer with the
// same id, so no request is ever left unanswered.
std::string serialise_response(const JsonRpcResponse& response);

class Session {
 public:
  Session(int in_fd, int out_fd, MethodHandler& handler, SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void start();

  OutgoingChannel& channel();
  // The channel for producers that may outlive the session (forwarders).
  std::shared_ptr<OutgoingChannel> channel_handle();
  const ActivitySignal& activity() const;
  std::size_t in_flight() const;

  bool input_ended() const;
  // True once the writer stopped because the client no longer reads its
  // output (a write failed: the pipe's other end is closed).
  bool output_ended() const;
  // Waits up to `timeout` for the reader to stop; true when it has.
  bool wait_input_end(std::chrono::milliseconds timeout);
  // Waits while requests are in flight, up to `deadline`.
  void drain(std::chrono::steady_clock::time_point deadline);
  // Closes the outgoing channel and waits up to `timeout` for the writer
  // to write what is queued; true when it finished.
  bool finish_writer(std::chrono::milliseconds timeout);

  // The state the session's threads and request jobs share (session.cpp).
  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace mcp
