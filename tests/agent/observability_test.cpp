// The health report over a task snapshot and the observer's histories, with
// a test clock: the stale boundary (and a creation time in the future),
// transition pairs, the cascade threshold and its rate, livelock patterns,
// zombies, dependency cycles and the WARN line's debug text.
#include "agent/observability.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using agent::TaskState;
namespace ev = agent::event;
namespace v = agent::violation;

// Ages are subtracted from this unsigned value, so it must exceed the largest of them: kNow -
// 3'600'001 is 96'399'999 and does not wrap.
constexpr std::uint64_t kNow = 100'000'000;

class ObserverTest : public ::testing::Test {
 protected:
  agent::ManualClock clock{kNow};
  agent::Observer observer{clock};
  agent::TaskTable tasks;

  // Sets the state by writing the field, not by applying events. Claimed gets a token and
  // InProgress an agent, so such tasks break no rule until a test takes the value away; Completed
  // gets no outcome, so a test must add one to keep it healthy. The reference returned is to the
  // task in the table, so changes made after insertion count.
  agent::AgentTask& add(std::string id, TaskState state = TaskState::Ready) {
    auto task = agent::AgentTask::create(id, "", clock);
    task.id = id;
    task.fsm.state = state;
    if (state == TaskState::Claimed) task.fsm.claim_token = "tok";
    if (state == TaskState::InProgress) task.fsm.agent_id = "a";
    return tasks.insert_or_assign(id, std::move(task)).first->second;
  }
  agent::ObservabilityReport report() { return agent::observability_report(observer, tasks); }
};

TEST_F(ObserverTest, EmptySnapshotGivesAnEmptyReport) {
  auto r = report();
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r.checked_at, kNow);
  EXPECT_EQ(agent::debug_text(r), "ObservabilityReport { invariant_violations: [], cascade_alert: None, "
                                  "livelock_alerts: [], zombie_tasks: [], checked_at: 100000000 }");
}

TEST_F(ObserverTest, StalePendingBoundaryAndFutureCreation) {
  // An age of exactly 3'600'000 ms is not yet stale; the next task is one millisecond older and
  // is.
  add("exact", TaskState::Pending).created_at_ms = kNow - 3'600'000;
  add("older", TaskState::Pending).created_at_ms = kNow - 3'600'001;
  // A creation time after the clock's reading (the clock stepped back) is
  // new, not an hour old.
  add("future", TaskState::Pending).created_at_ms = kNow + 5'000;
  auto r = report();
  ASSERT_EQ(r.invariant_violations.size(), 1u);
  auto stale = std::get<v::StalePending>(r.invariant_violations[0]);
  EXPECT_EQ(stale.task_id, "older");
  EXPECT_EQ(stale.pending_since, kNow - 3'600'001);
}

TEST_F(ObserverTest, StateInvariants) {
  add("claimed", TaskState::Claimed).fsm.claim_token.reset();
  add("done", TaskState::Completed);
  add("orphan", TaskState::InProgress).fsm.agent_id.reset();
  add("fine-done", TaskState::Completed).outcome = agent::TaskOutcome{};
  auto& phantom = add("phantom");
  phantom.depends_on = {{"ghost"}, {"ghost"}};
  auto r = report();
  // A multiset ignores the order in which tasks are visited but still counts repeats: the same
  // missing dependency named twice gives two violations, which a plain set would fold into one.
  std::multiset<std::string> texts;
  for (const auto& violation : r.invariant_violations) texts.insert(agent::debug_text(violation));
  EXPECT_EQ(texts, (std::multiset<std::string>{
                       R"(MissingClaimToken { task_id: "claimed" })",
                       R"(CompletedWithoutResult { task_id: "done" })",
                       R"(OrphanedInProgress { task_id: "orphan" })",
                       R"(PhantomDependency { task_id: "phantom", depends_on: "ghost" })",
                       R"(PhantomDependency { task_id: "phantom", depends_on: "ghost" })",
                   }));
}

TEST_F(ObserverTest, TransitionPairs) {
  // The task is Cancelled so that the checks on Pending, Claimed, InProgress and Completed tasks
  // stay quiet and only the history can cause a violation. Records carry just `to`, so the `from`
  // of a reported pair comes from the record before it.
  auto history_of = [&](std::string id, std::vector<TaskState> states) {
    auto& task = add(std::move(id), TaskState::Cancelled);
    for (auto s : states) task.fsm.history.push_back(agent::TransitionRecord{.to = s});
  };
  using S = TaskState;
  history_of("clean", {S::Ready, S::Claimed, S::InProgress, S::Completed});
  // The one pair that is reported. Pairs leaving Completed, Cancelled or TimedOut pass, and a
  // single record has no neighbour to pair with.
  history_of("timed", {S::InProgress, S::TimedOut});
  history_of("after-completed", {S::Completed, S::Ready});
  history_of("after-cancelled", {S::Cancelled, S::Pending});
  history_of("after-timed-out", {S::TimedOut, S::Created});
  history_of("single", {S::TimedOut});
  auto r = report();
  ASSERT_EQ(r.invariant_violations.size(), 1u);
  auto bad = std::get<v::InvalidTransition>(r.invariant_violations[0]);
  EXPECT_EQ(bad.task_id, "timed");
  EXPECT_EQ(bad.from, "IN_PROGRESS");
  EXPECT_EQ(bad.to, "TIMED_OUT");
}

TEST_F(ObserverTest, CascadeAtTheThreshold) {
  // Nine failures, one short of the threshold. Six say "db down" and three "other"; "db" is named
  // 13 times, once by each failure and again by the four with odd i, against five for "net".
  for (int i = 0; i < 9; ++i)
    observer.record_failure({fmt::format("t{}", i), i < 6 ? "db down" : "other", {"db", i % 2 ? "db" : "net"},
                             kNow - 1000});
  EXPECT_FALSE(report().cascade_alert);
  // The tenth failure in the window raises the alert and makes "db down" seven of ten. The next
  // one is a millisecond too old and is left out of both the count and the rate.
  observer.record_failure({"t9", "db down", {}, kNow - 60'000});  // exactly at the window's edge
  observer.record_failure({"old", "db down", {}, kNow - 60'001});
  auto alert = report().cascade_alert;
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->affected_tasks.size(), 10u);
  EXPECT_EQ(alert->common_error, "db down");
  EXPECT_EQ(alert->suspected_root_cause, "db");
  // Failures per second over the whole 60-second window, not over the 59 seconds between the
  // oldest and newest failure.
  EXPECT_DOUBLE_EQ(alert->failure_rate, 10.0 / 60.0);
  EXPECT_EQ(alert->detected_at, kNow);
}

TEST_F(ObserverTest, FutureFailuresCountAsRecent) {
  // Failures are counted, not distinct tasks, so one id ten times is enough. A plain unsigned
  // subtraction of these later times would wrap to a huge age and drop them from the window.
  for (int i = 0; i < 10; ++i) observer.record_failure({"t", "e", {}, kNow + 500});
  EXPECT_TRUE(report().cascade_alert);
}

TEST_F(ObserverTest, LivelockPatterns) {
  for (int i = 0; i < 5; ++i) observer.record_claim("loop", {"a", kNow - 1000});
  // The claims alternate b, a, b, a, b, so two agents take part, and they lie exactly 300'000 ms
  // back, which still counts.
  for (int i = 0; i < 5; ++i) observer.record_claim("bounce", {i % 2 ? "a" : "b", kNow - 300'000});
  for (int i = 0; i < 4; ++i) observer.record_claim("few", {"a", kNow});
  // The ages run from 300'001 to 300'005 ms, so even the newest claim is one millisecond outside
  // the window.
  for (int i = 0; i < 5; ++i) observer.record_claim("stale", {"a", kNow - 300'001 - static_cast<std::uint64_t>(i)});
  auto alerts = report().livelock_alerts;
  ASSERT_EQ(alerts.size(), 2u);
  std::sort(alerts.begin(), alerts.end(), [](auto& a, auto& b) { return a.task_id < b.task_id; });
  EXPECT_EQ(alerts[0].task_id, "bounce");
  EXPECT_EQ(alerts[0].pattern, agent::LivelockPattern::OwnershipBounce);
  EXPECT_EQ(alerts[0].unique_agents, 2u);
  EXPECT_EQ(alerts[1].task_id, "loop");
  EXPECT_EQ(alerts[1].pattern, agent::LivelockPattern::RetryLoop);
  EXPECT_EQ(alerts[1].unique_agents, 1u);
  EXPECT_EQ(alerts[1].claim_count, 5u);
}

TEST_F(ObserverTest, ZombiesRepeatTheirLastFiveSamples) {
  // Only the last five samples matter, so the leading a does not save this task. Below, four equal
  // samples are too few, and a change in the fifth shows progress.
  for (auto s : {"a", "b", "b", "b", "b", "b"}) observer.record_progress("zombie", s);
  for (auto s : {"b", "b", "b", "b"}) observer.record_progress("short", s);
  for (auto s : {"b", "b", "b", "b", "c"}) observer.record_progress("moving", s);
  EXPECT_EQ(report().zombie_tasks, std::vector<std::string>{"zombie"});
}

TEST_F(ObserverTest, TwoTasksDependingOnEachOtherFormOneCycle) {
  add("A").depends_on = {{"B"}};
  add("B").depends_on = {{"A"}};
  // A task that merely depends on the cycle is not itself circular,
  // whichever the snapshot visits first.
  add("C").depends_on = {{"A"}};
  auto r = report();
  std::vector<v::CircularDependency> cycles;
  for (const auto& violation : r.invariant_violations)
    if (auto cycle = std::get_if<v::CircularDependency>(&violation)) cycles.push_back(*cycle);
  ASSERT_EQ(cycles.size(), 1u);
  const auto& cycle = cycles[0].cycle;
  // The path depends on where the search enters: from A it is A, B; from B it is B, A; from C it
  // is C, A, B, with the entry task in front of the cycle.
  EXPECT_TRUE(cycle == std::vector<std::string>({"A", "B"}) || cycle == std::vector<std::string>({"B", "A"}) ||
              cycle == std::vector<std::string>({"C", "A", "B"}))
      << agent::debug_text(agent::InvariantViolation(cycles[0]));
}

TEST_F(ObserverTest, ALongDependencyChainIsSearchedWithoutRecursion) {
  // Deep enough that one stack frame per dependency could exhaust the stack and end the whole test
  // program.
  constexpr int kLength = 200'000;
  for (int i = 0; i < kLength; ++i) add(fmt::format("n{}", i)).depends_on = {{fmt::format("n{}", i + 1)}};
  // Closes the chain: n199999 depends on n200000, which would be a phantom dependency without this
  // task.
  add(fmt::format("n{}", kLength));
  auto r = report();
  EXPECT_TRUE(r.invariant_violations.empty());
}

TEST_F(ObserverTest, WarnLineDebugText) {
  add("x", TaskState::Claimed).fsm.claim_token.reset();
  // The id appears ten times in the alert, and with an empty third field there is no suspected
  // root cause, hence None.
  for (int i = 0; i < 10; ++i) observer.record_failure({"f", "boom", {}, kNow});
  for (int i = 0; i < 5; ++i) observer.record_claim("l", {"a", kNow});
  auto r = report();
  EXPECT_EQ(agent::debug_text(r),
            R"(ObservabilityReport { invariant_violations: [MissingClaimToken { task_id: "x" }], )"
            R"(cascade_alert: Some(CascadeAlert { affected_tasks: ["f", "f", "f", "f", "f", "f", "f", "f", "f", "f"], )"
            R"(common_error: "boom", suspected_root_cause: None, failure_rate: 0.16666666666666666, detected_at: 100000000 }), )"
            R"(livelock_alerts: [LivelockAlert { task_id: "l", claim_count: 5, unique_agents: 1, pattern: RetryLoop, detected_at: 100000000 }], )"
            R"(zombie_tasks: [], checked_at: 100000000 })");
}

}  // namespace
