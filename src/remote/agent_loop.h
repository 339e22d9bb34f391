// The agent loop: while the machine is enrolled, keep one console session
// open, back off 1, 2, 4 ... 60 s between sessions, and stop for good when
// the marker is gone or the console refuses the machine (close code 4401).
// It is a plain thread: the program has no asynchronous runtime.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "remote/enrollment_marker_record.h"

namespace agent {

// One message read from the console's websocket.
struct ConsoleMessage {
  enum class Kind { Text, Binary, Ping, Pong, Close, End, ReadError };
  Kind kind = Kind::Text;
  std::string payload;  // the text, the ping's payload or the read error
  std::optional<std::uint16_t> close_code;
};

// The session's outbound frames. Senders handed to runners may outlive the
// session: once it is closed, what they send is dropped.
//
// The socket's reader delivers the console's messages here too, so the
// session waits on one lock for both and always takes outbound values
// first.
class OutboundQueue {
 public:
  void push(nlohmann::json value);
  // The next outbound value, or none after `wait` or once closed.
  std::optional<nlohmann::json> pop(std::chrono::milliseconds wait);
  void close();
  bool closed() const;

  void deliver(ConsoleMessage message);
  // Blocks for the next item: every waiting outbound value before the next
  // console message.
  std::variant<nlohmann::json, ConsoleMessage> next();

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<nlohmann::json> values_;
  std::deque<ConsoleMessage> inbound_;
  bool closed_ = false;
};

// Puts a sender of `queue` into the server state's event slot, replacing
// the one it held; clearing empties it.
void set_console_sender(mcp::McpServerState& state, const std::shared_ptr<OutboundQueue>& queue);
void clear_console_sender(mcp::McpServerState& state);

// One console session; true asks for a reconnect, false means the console
// refused the machine.
using SessionRunner = std::function<bool(const remote::EnrollmentMarker&, const std::shared_ptr<mcp::McpServerState>&,
                                         const std::shared_ptr<OutboundQueue>&)>;

struct LoopSettings {
  std::chrono::seconds first_delay{1};
  std::chrono::seconds max_delay{60};
  // Replaced by tests with a fake clock.
  std::function<void(std::chrono::seconds)> sleep;
  std::function<std::optional<remote::EnrollmentMarker>()> load_marker;
};

// "1s", "60s".
std::string short_duration(std::chrono::seconds delay);

// Runs until the marker is gone or a session reports refusal.
void run_agent_loop(const std::shared_ptr<mcp::McpServerState>& state, const SessionRunner& session,
                    LoopSettings settings = {});

}  // namespace agent
