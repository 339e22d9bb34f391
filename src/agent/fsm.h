// The state machine every agent task carries. `TaskStateMachine::apply` is
// the one way a task's state, its claim (agent, claim token, fencing token,
// heartbeat) and its retry counter change: it checks the event against the
// state and the holder, applies the side effects, appends a history record
// and returns the new state. A refused event leaves every field as it was.
//
// No lock of its own: callers hold the task table's write lock.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/clock.h"
#include "agent/task_event.h"
#include "agent/task_state.h"

namespace agent {

struct TransitionRecord {
  std::string event;  // debug rendering of the event
  // The agent the event names; for Timeout and Crash the holder at the time.
  std::optional<std::string> agent_id;
  nlohmann::json data;  // Complete: its result; otherwise an object
  std::uint64_t timestamp_ms = 0;
  TaskState from = TaskState::Created;
  TaskState to = TaskState::Created;
};

struct FsmError {
  enum class Kind { InvalidTransition, AgentMismatch, TerminalState };
  Kind kind = Kind::InvalidTransition;
  TaskState state = TaskState::Created;  // InvalidTransition: from; TerminalState: the state
  std::string event;                     // InvalidTransition: debug rendering of the event
  std::string expected, actual;          // AgentMismatch: holder ("none" when none) and sender
};

// `InvalidTransition { from: Created, event: "Claim { ... }" }` and the like.
std::string debug_text(const FsmError& error);

struct TaskStateMachine {
  std::optional<std::uint64_t> last_heartbeat_ms;
  std::vector<TransitionRecord> history;  // oldest first, never trimmed
  std::optional<std::string> agent_id;
  std::optional<std::string> progress_hash;
  std::optional<std::string> claim_token;
  std::uint64_t fencing_token = 0;  // claims made so far
  std::uint32_t retry_count = 0;
  std::uint32_t max_retries = 3;
  TaskState state = TaskState::Created;

  std::expected<TaskState, FsmError> apply(TaskEvent event, const Clock& clock = system_clock());

  // True for a Claimed or InProgress task with no heartbeat, or whose last
  // heartbeat is more than `timeout_ms` old. A heartbeat stamped after the
  // clock's current reading (the clock stepped back) is 0 ms old.
  bool heartbeat_expired(std::uint64_t timeout_ms, const Clock& clock = system_clock()) const;

 private:
  void clear_claim();
};

}  // namespace agent
