/*
 * Runs a task's life as a transition table followed by side effects. apply refuses in a fixed
 * order (terminal state, pair not in the table, wrong agent) and changes the machine only after
 * all three checks pass. find_row picks the target from the retry counters as they stand before
 * the event, and the side effects then follow that choice instead of deciding again. The history
 * record and the new state are stored last.
 */
#include "agent/fsm.h"

#include <fmt/format.h>

#include "base/text.h"

namespace agent {

// Reads only the fields that belong to the error's kind. Double braces are fmt's escape for one
// literal brace.
std::string debug_text(const FsmError& error) {
  switch (error.kind) {
    case FsmError::Kind::InvalidTransition:
      return fmt::format("InvalidTransition {{ from: {}, event: {} }}", debug_name(error.state),
                         base::debug_quoted(error.event));
    case FsmError::Kind::AgentMismatch:
      return fmt::format("AgentMismatch {{ expected: {}, actual: {} }}", base::debug_quoted(error.expected),
                         base::debug_quoted(error.actual));
    case FsmError::Kind::TerminalState: return fmt::format("TerminalState {{ state: {} }}", debug_name(error.state));
  }
  return "InvalidTransition";
}

// Leaves fencing_token and retry_count alone: the token has to keep growing across claims so that
// a later claim always outranks an earlier one, and retries are counted over the task's whole
// life.
void TaskStateMachine::clear_claim() {
  agent_id.reset();
  claim_token.reset();
  last_heartbeat_ms.reset();
  progress_hash.reset();
}

namespace {

using json = nlohmann::json;

// What one accepted row does, decided before anything changes.
struct Step {
  TaskState to;
  bool guarded = false;  // the event's agent must be the holder
};

// The row of (state, event), or none when the pair is not in the table.
std::optional<Step> find_row(const TaskStateMachine& m, const TaskEvent& e) {
  using S = TaskState;
  // Accepted from whatever state gets this far, because apply has already refused terminal ones.
  // It is unguarded, so the sender need not hold the claim.
  if (std::holds_alternative<event::Cancel>(e)) return Step{S::Cancelled};
  switch (m.state) {
    case S::Created:
      if (std::holds_alternative<event::Register>(e)) return Step{S::Pending};
      break;
    case S::Pending:
      if (std::holds_alternative<event::DependenciesComplete>(e)) return Step{S::Ready};
      break;
    case S::Ready:
      if (std::holds_alternative<event::Claim>(e)) return Step{S::Claimed};
      break;
    case S::Claimed:
      if (std::holds_alternative<event::Start>(e)) return Step{S::InProgress, true};
      // A claim that times out before work starts goes straight back to Ready and uses up no
      // retry; the same event in InProgress leads to Crashed and waits for Recover.
      if (std::holds_alternative<event::Timeout>(e)) return Step{S::Ready};
      if (std::holds_alternative<event::Release>(e)) return Step{S::Ready, true};
      break;
    case S::InProgress:
      if (std::holds_alternative<event::Heartbeat>(e)) return Step{S::InProgress, true};
      if (std::holds_alternative<event::Complete>(e)) return Step{S::Completed, true};
      // With max_retries 3, a retryable failure at retry_count 2 goes to Ready and apply raises
      // the count to 3; the next failure ends in Failed. Without can_retry the task fails at once.
      if (const auto* fail = std::get_if<event::Fail>(&e))
        return Step{fail->can_retry && m.retry_count < m.max_retries ? S::Ready : S::Failed, true};
      if (std::holds_alternative<event::Timeout>(e) || std::holds_alternative<event::Crash>(e))
        return Step{S::Crashed};
      break;
    case S::Crashed:
      // The same limit as for Fail, written as count + 1 <= max. The sum is taken in 64 bits
      // because in 32 bits a count of UINT32_MAX would wrap to 0 and always allow another retry.
      if (std::holds_alternative<event::Recover>(e))
        return Step{static_cast<std::uint64_t>(m.retry_count) + 1 <= m.max_retries ? S::Ready : S::Failed};
      break;
    default: break;
  }
  return std::nullopt;
}

}  // namespace

std::expected<TaskState, FsmError> TaskStateMachine::apply(TaskEvent e, const Clock& clock) {
  // Must come before find_row, which would accept Cancel even in a terminal state.
  if (is_terminal(state)) return std::unexpected(FsmError{.kind = FsmError::Kind::TerminalState, .state = state});
  auto row = find_row(*this, e);
  if (!row)
    return std::unexpected(FsmError{.kind = FsmError::Kind::InvalidTransition, .state = state, .event = debug_text(e)});
  std::optional<std::string> sender = event_agent(e);
  // Compares two optionals, so a named sender is also refused when the task has no holder.
  if (row->guarded && agent_id != sender)
    return std::unexpected(FsmError{.kind = FsmError::Kind::AgentMismatch,
                                    .expected = agent_id.value_or("none"),
                                    .actual = sender.value_or("")});

  TransitionRecord record;
  // Rendered before the visit below, which moves the result out of a Complete event.
  record.event = debug_text(e);
  record.from = state;
  record.to = row->to;
  record.agent_id = sender;
  // Taken now because a Timeout in Claimed clears the holder during the visit.
  if (std::holds_alternative<event::Timeout>(e) || std::holds_alternative<event::Crash>(e)) record.agent_id = agent_id;
  json data = json::object();

  // Events without a branch here, such as Register, only change the state and leave data an empty
  // object.
  std::visit(
      [&](auto& ev) {
        using E = std::decay_t<decltype(ev)>;
        if constexpr (std::is_same_v<E, event::Cancel>) {
          clear_claim();
          data["reason"] = ev.reason;
        } else if constexpr (std::is_same_v<E, event::Claim>) {
          agent_id = ev.agent_id;
          claim_token = ev.claim_token;
          // Raised before it is recorded, so the first claim carries 1.
          fencing_token += 1;
          // The claim counts as the first heartbeat; without a stamp heartbeat_expired would
          // report the new claim as expired at once.
          last_heartbeat_ms = clock.now_ms();
          data["claim_token"] = ev.claim_token;
          data["fencing_token"] = fencing_token;
        } else if constexpr (std::is_same_v<E, event::Start>) {
          last_heartbeat_ms = clock.now_ms();
        } else if constexpr (std::is_same_v<E, event::Timeout>) {
          if (state == TaskState::Claimed) {
            clear_claim();
            data["reason"] = "timeout";
          } else {
            data["reason"] = "heartbeat_timeout";  // the claim stays until recovery
          }
        } else if constexpr (std::is_same_v<E, event::Release>) {
          clear_claim();
          data["reason"] = "released";
        } else if constexpr (std::is_same_v<E, event::Heartbeat>) {
          last_heartbeat_ms = clock.now_ms();
          // A heartbeat without a hash keeps the last one reported.
          if (ev.progress_hash) progress_hash = ev.progress_hash;
          data["heartbeat"] = true;
        } else if constexpr (std::is_same_v<E, event::Complete>) {
          clear_claim();
          data = std::move(ev.result);
        } else if constexpr (std::is_same_v<E, event::Fail>) {
          data["error"] = ev.error;
          if (row->to == TaskState::Ready) {
            retry_count += 1;
            data["retry_count"] = retry_count;
          } else {
            data["retry_count"] = retry_count;
            // False when the task failed with retries left, for example at 1 of 3 because
            // can_retry was false.
            data["max_retries_exceeded"] = retry_count >= max_retries;
          }
          clear_claim();
        } else if constexpr (std::is_same_v<E, event::Crash>) {
          data["reason"] = ev.reason;
        } else if constexpr (std::is_same_v<E, event::Recover>) {
          // Unlike Fail, this counts the attempt even when the task ends in Failed, so 3 of 3
          // becomes 4. The check stops the counter from wrapping to 0.
          if (retry_count < UINT32_MAX) retry_count += 1;
          clear_claim();
          if (row->to == TaskState::Ready) {
            data["recovered_from_crash"] = true;
            data["retry_count"] = retry_count;
          } else {
            data["reason"] = "max_retries_after_crash";
          }
        }
      },
      e);

  record.data = std::move(data);
  record.timestamp_ms = clock.now_ms();
  history.push_back(std::move(record));
  // Assigned last because the Timeout branch above still needs the old state to tell Claimed from
  // InProgress.
  state = row->to;
  return state;
}

bool TaskStateMachine::heartbeat_expired(std::uint64_t timeout_ms, const Clock& clock) const {
  if (state != TaskState::Claimed && state != TaskState::InProgress) return false;
  if (!last_heartbeat_ms) return true;
  return elapsed_ms(clock.now_ms(), *last_heartbeat_ms) > timeout_ms;
}

}  // namespace agent
