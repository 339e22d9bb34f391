// The task state machine: one table of (state, event, sender) against the
// new state or the refusal, with the history data each accepted event
// leaves; the debug texts of events byte for byte; the heartbeat expiry
// with a clock that steps back.
#include "agent/fsm.h"

#include <gtest/gtest.h>

#include "agent/task.h"

namespace {

using agent::FsmError;
using agent::TaskEvent;
using agent::TaskState;
using json = nlohmann::json;
namespace ev = agent::event;

// A task driven to `state` by the ordinary path, held by a1 with token t1
// where a state has a holder.
agent::AgentTask task_in(TaskState state, agent::ManualClock& clock) {
  // The events use the caller's clock, so the heartbeat and history times of the prepared task
  // follow the time the test has set.
  agent::AgentTask task = agent::AgentTask::create("n", "d", clock);
  // Events are applied in order and each must be accepted. A refusal is reported with the event's
  // text, so a broken setup shows up before the test's own checks.
  auto drive = [&](std::initializer_list<TaskEvent> events) {
    for (const auto& e : events) EXPECT_TRUE(task.fsm.apply(e, clock).has_value()) << agent::debug_text(e);
  };
  // The named list keeps its events alive until the function returns, so it can be passed to
  // `drive` in several cases.
  const std::initializer_list<TaskEvent> to_ready{ev::Register{}, ev::DependenciesComplete{}};
  // Every state needs a case here, because the retry test below walks through all the enum values
  // and expects a task in each of them.
  switch (state) {
    case TaskState::Created: break;
    case TaskState::Pending: drive({ev::Register{}}); break;
    case TaskState::Ready: drive(to_ready); break;
    case TaskState::Claimed:
      drive(to_ready);
      drive({ev::Claim{"a1", "t1"}});
      break;
    case TaskState::InProgress:
      drive(to_ready);
      drive({ev::Claim{"a1", "t1"}, ev::Start{"a1"}});
      break;
    case TaskState::Completed:
      drive(to_ready);
      drive({ev::Claim{"a1", "t1"}, ev::Start{"a1"}, ev::Complete{"a1", json::object()}});
      break;
    case TaskState::Failed:
      drive(to_ready);
      // `can_retry` is false so that the task ends in Failed. With true and retries left it would
      // go back to Ready.
      drive({ev::Claim{"a1", "t1"}, ev::Start{"a1"}, ev::Fail{"a1", "e", false}});
      break;
    case TaskState::Crashed:
      drive(to_ready);
      drive({ev::Claim{"a1", "t1"}, ev::Start{"a1"}, ev::Crash{"boom"}});
      break;
    // The cancel comes straight from Created, so this task never had a holder or a token.
    case TaskState::Cancelled: drive({ev::Cancel{"stop"}}); break;
    // The state is set directly, as the Timeout event does not lead here: it takes a Claimed task
    // to Ready and a running one to Crashed. The history of such a task is therefore empty.
    case TaskState::TimedOut: task.fsm.state = TaskState::TimedOut; break;
  }
  return task;
}

// The type held by `expected` chooses the check: a state means the event must be accepted, an
// error kind means it must be refused.
struct Case {
  TaskState from;
  TaskEvent event;
  std::variant<TaskState, FsmError::Kind> expected;
  json data = nullptr;  // checked when not null
};

TEST(TaskStateMachine, TransitionTable) {
  using K = FsmError::Kind;
  using S = TaskState;
  // The expected data follows from the prepared task. A first claim raises the fencing token from
  // 0 to 1, and a retryable failure raises the retry count from 0 to 1. A final failure keeps the
  // count at 0 and reports `max_retries_exceeded` as false, because the sender ruled out the
  // retry, not the limit.
  const std::vector<Case> cases{
      {S::Created, ev::Register{}, S::Pending, json::object()},
      {S::Created, ev::DependenciesComplete{}, K::InvalidTransition},
      {S::Created, ev::Claim{"a1", "t1"}, K::InvalidTransition},
      {S::Pending, ev::DependenciesComplete{}, S::Ready, json::object()},
      {S::Pending, ev::Claim{"a1", "t1"}, K::InvalidTransition},
      {S::Pending, ev::Register{}, K::InvalidTransition},
      {S::Ready, ev::Claim{"a2", "t9"}, S::Claimed, {{"claim_token", "t9"}, {"fencing_token", 1}}},
      {S::Ready, ev::Start{"a1"}, K::InvalidTransition},
      {S::Claimed, ev::Claim{"a2", "t2"}, K::InvalidTransition},
      {S::Claimed, ev::Start{"a1"}, S::InProgress, json::object()},
      {S::Claimed, ev::Start{"a2"}, K::AgentMismatch},
      {S::Claimed, ev::Timeout{}, S::Ready, {{"reason", "timeout"}}},
      {S::Claimed, ev::Release{"a1"}, S::Ready, {{"reason", "released"}}},
      {S::Claimed, ev::Release{"a2"}, K::AgentMismatch},
      {S::Claimed, ev::Heartbeat{"a1", std::nullopt}, K::InvalidTransition},
      {S::Claimed, ev::Complete{"a1", 1}, K::InvalidTransition},
      {S::Claimed, ev::Fail{"a1", "e", true}, K::InvalidTransition},
      {S::Claimed, ev::Crash{"x"}, K::InvalidTransition},
      {S::InProgress, ev::Heartbeat{"a1", "h1"}, S::InProgress, {{"heartbeat", true}}},
      {S::InProgress, ev::Heartbeat{"a2", "h1"}, K::AgentMismatch},
      {S::InProgress, ev::Complete{"a1", {{"ok", true}}}, S::Completed, {{"ok", true}}},
      {S::InProgress, ev::Fail{"a1", "flaky", true}, S::Ready, {{"error", "flaky"}, {"retry_count", 1}}},
      {S::InProgress,
       ev::Fail{"a1", "bad", false},
       S::Failed,
       {{"error", "bad"}, {"retry_count", 0}, {"max_retries_exceeded", false}}},
      {S::InProgress, ev::Timeout{}, S::Crashed, {{"reason", "heartbeat_timeout"}}},
      {S::InProgress, ev::Crash{"oom"}, S::Crashed, {{"reason", "oom"}}},
      {S::InProgress, ev::Claim{"a1", "t2"}, K::InvalidTransition},
      {S::Crashed, ev::Recover{}, S::Ready, {{"recovered_from_crash", true}, {"retry_count", 1}}},
      {S::Crashed, ev::Start{"a1"}, K::InvalidTransition},
      {S::Crashed, ev::Cancel{"gone"}, S::Cancelled, {{"reason", "gone"}}},
      {S::TimedOut, ev::Cancel{"late"}, S::Cancelled, {{"reason", "late"}}},
      {S::TimedOut, ev::Recover{}, K::InvalidTransition},
      {S::Created, ev::Cancel{"c"}, S::Cancelled, {{"reason", "c"}}},
      {S::Completed, ev::Cancel{"c"}, K::TerminalState},
      {S::Completed, ev::Register{}, K::TerminalState},
      {S::Failed, ev::Recover{}, K::TerminalState},
      {S::Cancelled, ev::Cancel{"again"}, K::TerminalState},
  };
  for (const auto& c : cases) {
    // Each row gets its own clock and task, so no row depends on those before it.
    agent::ManualClock clock(1000);
    agent::AgentTask task = task_in(c.from, clock);
    // This is a copy, not a reference, because `apply` changes the machine in place and the old
    // values are needed afterwards.
    const auto before = task.fsm;
    const std::string label = std::string(agent::debug_name(c.from)) + " + " + agent::debug_text(c.event);
    auto applied = task.fsm.apply(c.event, clock);
    // A refused event must leave no trace: the history length, state, holder and fencing token are
    // all compared with the copy.
    if (const auto* kind = std::get_if<FsmError::Kind>(&c.expected)) {
      ASSERT_FALSE(applied) << label;
      EXPECT_EQ(applied.error().kind, *kind) << label;
      EXPECT_EQ(task.fsm.history.size(), before.history.size()) << label;
      EXPECT_EQ(task.fsm.state, before.state) << label;
      EXPECT_EQ(task.fsm.agent_id, before.agent_id) << label;
      EXPECT_EQ(task.fsm.fencing_token, before.fencing_token) << label;
      // The checks below read the new state, which does not exist after a refusal.
      continue;
    }
    ASSERT_TRUE(applied) << label << ": " << agent::debug_text(applied.error());
    EXPECT_EQ(*applied, std::get<TaskState>(c.expected)) << label;
    // An accepted event adds exactly one record, even when the state stays the same, as with a
    // heartbeat.
    ASSERT_EQ(task.fsm.history.size(), before.history.size() + 1) << label;
    const auto& record = task.fsm.history.back();
    EXPECT_EQ(record.from, c.from) << label;
    EXPECT_EQ(record.to, *applied) << label;
    // The history stores the debug text of the event, so changing that text also changes what is
    // recorded.
    EXPECT_EQ(record.event, agent::debug_text(c.event)) << label;
    if (!c.data.is_null()) {
      EXPECT_EQ(record.data, c.data) << label;
    }
  }
}

TEST(TaskStateMachine, ErrorsNameTheHolderAndTheState) {
  agent::ManualClock clock(1);
  auto claimed = task_in(TaskState::Claimed, clock);
  auto mismatch = claimed.fsm.apply(ev::Start{"a2"}, clock);
  ASSERT_FALSE(mismatch);
  // `expected` is the agent that holds the task and `actual` is the one that sent the event.
  EXPECT_EQ(agent::debug_text(mismatch.error()), R"(AgentMismatch { expected: "a1", actual: "a2" })");
  EXPECT_EQ(claimed.state(), TaskState::Claimed);

  // After a timeout nobody holds the task: an agent's release is refused
  // naming "none".
  auto released = task_in(TaskState::Claimed, clock);
  ASSERT_TRUE(released.fsm.apply(ev::Timeout{}, clock));
  ASSERT_TRUE(released.fsm.apply(ev::Claim{"a3", "t3"}, clock));
  // The holder is removed by hand while the state stays Claimed. Release is allowed in that state,
  // so the refusal comes from the holder check and not from the transition.
  released.fsm.agent_id.reset();
  auto nobody = released.fsm.apply(ev::Release{"a3"}, clock);
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error().expected, "none");

  auto done = task_in(TaskState::Completed, clock);
  auto terminal = done.fsm.apply(ev::Register{}, clock);
  EXPECT_EQ(agent::debug_text(terminal.error()), "TerminalState { state: Completed }");
  auto created = task_in(TaskState::Created, clock);
  auto invalid = created.fsm.apply(ev::Claim{"a1", "t1"}, clock);
  // The event is quoted as a string inside the error text, so the quotes around its own fields
  // appear escaped.
  EXPECT_EQ(agent::debug_text(invalid.error()),
            R"(InvalidTransition { from: Created, event: "Claim { agent_id: \"a1\", claim_token: \"t1\" }" })");
}

TEST(TaskStateMachine, RetryIsRefusedInEveryState) {
  // The loop relies on the states being numbered from 0 without gaps and on TimedOut being the
  // last. A state added after it would be missed.
  for (int s = 0; s <= static_cast<int>(TaskState::TimedOut); ++s) {
    agent::ManualClock clock(1);
    auto task = task_in(static_cast<TaskState>(s), clock);
    // Only the refusal is checked, not its kind, because finished states answer with TerminalState
    // while others can answer differently.
    EXPECT_FALSE(task.fsm.apply(ev::Retry{}, clock)) << s;
  }
}

TEST(TaskStateMachine, ClaimsCountInTheFencingTokenAndClearOnRelease) {
  agent::ManualClock clock(5000);
  auto task = task_in(TaskState::Claimed, clock);
  EXPECT_EQ(task.fsm.fencing_token, 1u);
  EXPECT_EQ(task.fsm.claim_token, "t1");
  // The claim itself counts as the first heartbeat, so the expiry time starts to run before the
  // agent has sent any.
  EXPECT_EQ(task.fsm.last_heartbeat_ms, 5000u);
  ASSERT_TRUE(task.fsm.apply(ev::Release{"a1"}, clock));
  // The combined condition is false only if the holder, the token and the heartbeat are all
  // cleared.
  EXPECT_FALSE(task.fsm.agent_id || task.fsm.claim_token || task.fsm.last_heartbeat_ms);
  ASSERT_TRUE(task.fsm.apply(ev::Claim{"a2", "t2"}, clock));
  EXPECT_EQ(task.fsm.fencing_token, 2u);
  EXPECT_EQ(task.fsm.history.back().data, (json{{"claim_token", "t2"}, {"fencing_token", 2}}));
  // A retryable failure re-queues; the fencing token is never reset.
  ASSERT_TRUE(task.fsm.apply(ev::Start{"a2"}, clock));
  ASSERT_TRUE(task.fsm.apply(ev::Fail{"a2", "e", true}, clock));
  ASSERT_TRUE(task.fsm.apply(ev::Claim{"a3", "t3"}, clock));
  // The task has been claimed three times, by a1, a2 and a3, and the token counts each claim.
  // Since neither a release nor a failure resets it, a larger token always belongs to a later
  // claim.
  EXPECT_EQ(task.fsm.fencing_token, 3u);
  EXPECT_EQ(task.fsm.retry_count, 1u);
}

TEST(TaskStateMachine, HeartbeatKeepsTheHashWhenNoneIsSent) {
  agent::ManualClock clock(1);
  auto task = task_in(TaskState::InProgress, clock);
  ASSERT_TRUE(task.fsm.apply(ev::Heartbeat{"a1", "h1"}, clock));
  // Leaving the hash out means "nothing new to report", not "clear it", so "h1" stays.
  ASSERT_TRUE(task.fsm.apply(ev::Heartbeat{"a1", std::nullopt}, clock));
  EXPECT_EQ(task.fsm.progress_hash, "h1");
  ASSERT_TRUE(task.fsm.apply(ev::Heartbeat{"a1", "h2"}, clock));
  EXPECT_EQ(task.fsm.progress_hash, "h2");
}

TEST(TaskStateMachine, TimeoutInProgressKeepsTheClaimUntilRecovery) {
  agent::ManualClock clock(1);
  auto task = task_in(TaskState::InProgress, clock);
  // The result is compared with a plain state. That holds only if the event was accepted and led
  // to this state, so no separate check for success is needed.
  ASSERT_EQ(task.fsm.apply(ev::Timeout{}, clock), TaskState::Crashed);
  EXPECT_EQ(task.fsm.agent_id, "a1");
  EXPECT_EQ(task.fsm.claim_token, "t1");
  EXPECT_EQ(task.fsm.history.back().agent_id, "a1");  // the holder at the time
  // Recovery is what clears the claim, so a crashed task can still tell who was working on it.
  ASSERT_EQ(task.fsm.apply(ev::Recover{}, clock), TaskState::Ready);
  EXPECT_FALSE(task.fsm.agent_id || task.fsm.claim_token);
}

TEST(TaskStateMachine, FourthRecoveryFailsTheTask) {
  agent::ManualClock clock(1);
  auto task = task_in(TaskState::InProgress, clock);
  // Each recovery raises the retry count by one. Counts 1, 2 and 3 are within the limit of 3 and
  // lead to Ready; the fourth exceeds it and leads to Failed.
  for (int crash = 1; crash <= 4; ++crash) {
    // The task starts out in progress, so only the later passes must claim and start it again
    // after recovery has put it back to Ready.
    if (crash > 1) {
      ASSERT_TRUE(task.fsm.apply(ev::Claim{"a1", "t"}, clock));
      ASSERT_TRUE(task.fsm.apply(ev::Start{"a1"}, clock));
    }
    ASSERT_TRUE(task.fsm.apply(ev::Crash{"x"}, clock));
    auto recovered = task.fsm.apply(ev::Recover{}, clock);
    // Running out of retries is not a refusal: the event is accepted and the result is Failed, so
    // callers must look at the returned state.
    ASSERT_TRUE(recovered);
    EXPECT_EQ(*recovered, crash < 4 ? TaskState::Ready : TaskState::Failed) << crash;
  }
  EXPECT_EQ(task.fsm.retry_count, 4u);
  EXPECT_EQ(task.fsm.history.back().data, (json{{"reason", "max_retries_after_crash"}}));
  // A retryable failure with the budget spent is final.
  auto spent = task_in(TaskState::InProgress, clock);
  // The count is set to the limit of 3 by hand. The sender allows a retry here, so
  // `max_retries_exceeded` is true, unlike in the table's final failure.
  spent.fsm.retry_count = 3;
  ASSERT_EQ(spent.fsm.apply(ev::Fail{"a1", "e", true}, clock), TaskState::Failed);
  EXPECT_EQ(spent.fsm.history.back().data["max_retries_exceeded"], true);
}

TEST(TaskEvent, DebugTexts) {
  // Strings are quoted with inner quotes escaped, an optional prints as None or Some, and a result
  // prints as compact JSON without quotes. Events without fields print as the bare name.
  const std::vector<std::pair<TaskEvent, std::string>> cases{
      {ev::Claim{"a1", "t1"}, R"(Claim { agent_id: "a1", claim_token: "t1" })"},
      {ev::Timeout{}, "Timeout"},
      {ev::Register{}, "Register"},
      {ev::Heartbeat{"a1", std::nullopt}, R"(Heartbeat { agent_id: "a1", progress_hash: None })"},
      {ev::Heartbeat{"a1", "h"}, R"(Heartbeat { agent_id: "a1", progress_hash: Some("h") })"},
      {ev::Fail{"a\"1", "e", true}, R"(Fail { agent_id: "a\"1", error: "e", can_retry: true })"},
      {ev::Complete{"a1", json{{"k", 1}}}, R"(Complete { agent_id: "a1", result: {"k":1} })"},
      {ev::Release{"a1"}, R"(Release { agent_id: "a1" })"},
      {ev::Cancel{"why"}, R"(Cancel { reason: "why" })"},
  };
  for (const auto& [event, text] : cases) EXPECT_EQ(agent::debug_text(event), text);
}

TEST(TaskStateMachine, HeartbeatExpiry) {
  agent::ManualClock clock(1'000'000);
  auto task = task_in(TaskState::Claimed, clock);
  clock.advance(90'000);
  // Exactly 90,000 ms after the claim the heartbeat still counts as recent; it expires one
  // millisecond later.
  EXPECT_FALSE(task.fsm.heartbeat_expired(90'000, clock));
  clock.advance(1);
  EXPECT_TRUE(task.fsm.heartbeat_expired(90'000, clock));
  // A clock stepped back makes the heartbeat recent, not ancient.
  clock.set(500'000);
  // The heartbeat is stamped 1,000,000 and the clock now reads 500,000. A plain unsigned
  // subtraction would wrap to a huge age and report an expiry.
  EXPECT_FALSE(task.fsm.heartbeat_expired(90'000, clock));
  // No heartbeat at all: expired; not watched outside Claimed/InProgress.
  task.fsm.last_heartbeat_ms.reset();
  EXPECT_TRUE(task.fsm.heartbeat_expired(90'000, clock));
  auto ready = task_in(TaskState::Ready, clock);
  // The ready task has no heartbeat and the limit is 0, so only its state keeps it from counting
  // as expired.
  EXPECT_FALSE(ready.fsm.heartbeat_expired(0, clock));
}

TEST(AgentTask, CreationValues) {
  agent::ManualClock clock(1234);
  auto a = agent::AgentTask::create("", "", clock);
  auto b = agent::AgentTask::create("x", "y", clock);
  // Both tasks are created at the same clock reading, so the ids cannot come from the time alone.
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id.size(), 36u);
  // In the text form of a UUID, index 14 follows the second hyphen and holds the version, and 4
  // marks a random one.
  EXPECT_EQ(a.id[14], '4');
  EXPECT_EQ(a.created_at_ms, 1234u);
  EXPECT_EQ(a.updated_at_ms, a.created_at_ms);
  EXPECT_EQ(a.state(), TaskState::Created);
  EXPECT_EQ(a.priority, agent::TaskPriority::Normal);
  EXPECT_EQ(a.fsm.max_retries, 3u);
  EXPECT_EQ(a.fsm.fencing_token, 0u);
  EXPECT_FALSE(a.fsm.agent_id || a.fsm.last_heartbeat_ms);
  EXPECT_TRUE(a.fsm.history.empty());
  EXPECT_EQ(agent::debug_text(a.task_type), R"(Custom("generic"))");
  EXPECT_TRUE(a.input.is_null());
}

TEST(TaskType, WordsAndDebugTexts) {
  // Different spellings in upper and lower case lead to the same built-in type, and "deliberate"
  // is accepted beside "deliberation". An unknown word, even an empty one, is kept as a custom
  // type and is not an error.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Implement", "Implement"}, {"deliberate", "Deliberation"}, {"DELIBERATION", "Deliberation"},
      {"deploy", R"(Custom("deploy"))"}, {"", R"(Custom(""))"}, {"VALIDATE", "Validate"},
  };
  for (const auto& [word, text] : cases) EXPECT_EQ(agent::debug_text(agent::task_type_from_word(word)), text) << word;
  // A custom type that happens to be named "Deliberation" is still custom, so comparing names is
  // not enough to recognise a deliberation task.
  EXPECT_FALSE(agent::TaskType::custom_kind("Deliberation").is_deliberation());
}

}  // namespace
