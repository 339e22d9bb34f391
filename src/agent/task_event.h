// The events that drive a task's state machine. Their debug rendering is
// what the task history and the state machine's errors store:
// `Claim { agent_id: "a1", claim_token: "t1" }`, `Timeout`.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace agent {

namespace event {
struct Register {};
struct DependenciesComplete {};
struct Claim {
  std::string agent_id, claim_token;
};
struct Start {
  std::string agent_id;
};
struct Heartbeat {
  std::string agent_id;
  std::optional<std::string> progress_hash;
};
struct Complete {
  std::string agent_id;
  nlohmann::json result;
};
struct Fail {
  std::string agent_id, error;
  bool can_retry = false;
};
struct Timeout {};
struct Crash {
  std::string reason;
};
struct Cancel {
  std::string reason;
};
struct Retry {};
struct Recover {};
struct Release {
  std::string agent_id;
};
}  // namespace event

// Alternatives in code order (Register is 0, Release 12).
using TaskEvent = std::variant<event::Register, event::DependenciesComplete, event::Claim, event::Start,
                               event::Heartbeat, event::Complete, event::Fail, event::Timeout, event::Crash,
                               event::Cancel, event::Retry, event::Recover, event::Release>;

std::string debug_text(const TaskEvent& event);

// The agent an event names, when it names one.
std::optional<std::string> event_agent(const TaskEvent& event);

}  // namespace agent
