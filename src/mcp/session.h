// One MCP session over a pair of file descriptors: standard input and
// output of `cvn mcp`, or later one accepted daemon socket connection.
//
// A reader thread frames the input into lines (line_reader.h); every
// non-blank line gets its own request task, which reads it as a JSON-RPC
// request, runs the method under the request time-out and puts exactly
// one answer (none for a notification) on the outgoing channel. A single
// writer thread writes whole lines, so lines never interleave; answers
// leave in the order they are finished.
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

struct SessionOptions {
  // The limit of every request whose method names none of its own
  // (`MethodHandler::request_limit`).
  std::chrono::milliseconds request_timeout{std::chrono::seconds(120)};
  std::size_t max_line_bytes = max_client_line_bytes;
  // Standard-input carrier only: the "Received"/"Sending" debug lines.
  bool log_traffic = true;
  // Must outlive the session's request tasks.
  std::shared_ptr<RequestObserver> observer;
};

// The answer to a request whose response could not be written as JSON.
inline constexpr const char* unserialisable_response_text = "Internal error: the response could not be written as JSON";

// The text of a response line; a response that cannot be written (text that
// is not UTF-8, a number JSON cannot hold) becomes a -32603 answer with the
// same id, so no request is ever left unanswered.
std::string serialise_response(const JsonRpcResponse& response);

// One line through the request pipeline, without the transport: read,
// method under its limit (the handler's, else `session_default`), fault
// and time-out answers. Nothing when the line read as a notification.
std::optional<std::string> answer_line(const std::string& line, MethodHandler& handler,
                                       std::chrono::milliseconds session_default);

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
  // Waits up to `timeout` for the reader to stop; true when it has.
  bool wait_input_end(std::chrono::milliseconds timeout);
  // Waits while requests are in flight, up to `deadline`.
  void drain(std::chrono::steady_clock::time_point deadline);
  // Closes the outgoing channel and waits up to `timeout` for the writer
  // to write what is queued; true when it finished.
  bool finish_writer(std::chrono::milliseconds timeout);

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

// A whole session for a carrier that serves nothing else: runs until the
// input ends, lets the requests in flight finish (at most `drain_limit`),
// writes what is queued and returns.
void serve_session(int in_fd, int out_fd, MethodHandler& handler, SessionOptions options = {},
                   std::chrono::milliseconds drain_limit = std::chrono::seconds(130));

}  // namespace mcp
