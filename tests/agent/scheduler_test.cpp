// The scheduler's passes with a test clock: heartbeat expiry at the exact
// boundary (and none after the clock steps back), the holder's load given
// back, promotion of pending tasks by their dependencies, and ready order.
#include "agent/scheduler.h"

#include <gtest/gtest.h>

namespace {

using agent::TaskState;
namespace ev = agent::event;

class SchedulerTest : public ::testing::Test {
 protected:
  agent::ManualClock clock{10'000'000};
  agent::Scheduler scheduler{agent::SchedulerConfig{}, clock};

  // A task driven through `events`, put into the table.
  std::string add(const std::vector<agent::TaskEvent>& events, std::string name = "t") {
    auto task = agent::AgentTask::create(std::move(name), "", clock);
    for (const auto& e : events) EXPECT_TRUE(task.fsm.apply(e, clock)) << agent::debug_text(e);
    // Copied first, because the move below takes the task's contents away.
    std::string id = task.id;
    scheduler.insert_task(std::move(task));
    return id;
  }
  // Applies only Register, so the task waits in Pending for promote_ready(). The ids are not
  // looked up here, which lets a test name a dependency that does not exist.
  std::string add_pending(std::vector<std::string> depends_on = {}, agent::TaskPriority priority = {}) {
    auto task = agent::AgentTask::create("p", "", clock);
    EXPECT_TRUE(task.fsm.apply(ev::Register{}, clock));
    for (auto& id : depends_on) task.depends_on.push_back({id});
    task.priority = priority;
    std::string id = task.id;
    scheduler.insert_task(std::move(task));
    return id;
  }
  TaskState state_of(const std::string& id) { return scheduler.snapshot_tasks().at(id).state(); }
  // Returns a copy, so callers can read its fields without depending on how long the snapshot
  // lives.
  const agent::AgentTask task(const std::string& id) { return scheduler.snapshot_tasks().at(id); }
};

const std::vector<agent::TaskEvent> kClaimed{ev::Register{}, ev::DependenciesComplete{}, ev::Claim{"a", "tok"}};

TEST_F(SchedulerTest, HeartbeatExpiresOnlyPastTheTimeout) {
  std::string claimed = add(kClaimed);
  std::string running = add({ev::Register{}, ev::DependenciesComplete{}, ev::Claim{"a", "tok"}, ev::Start{"a"}});
  // The events went straight to the tasks' own state machines, so the load is set by hand: one
  // unit for each of the two tasks held by "a".
  scheduler.agent_load().set("a", 2);

  // The heartbeats are now exactly as old as the timeout allows, which is not expired; one
  // millisecond more is.
  clock.advance(90'000);
  EXPECT_TRUE(scheduler.expire_heartbeats().empty());
  clock.advance(1);
  auto expired = scheduler.expire_heartbeats();
  EXPECT_EQ(expired.size(), 2u);
  // A task that was only claimed returns to Ready without an agent, while a running one becomes
  // Crashed and still names its agent.
  EXPECT_EQ(state_of(claimed), TaskState::Ready);
  EXPECT_FALSE(task(claimed).fsm.agent_id);
  EXPECT_EQ(state_of(running), TaskState::Crashed);
  EXPECT_EQ(task(running).fsm.agent_id, "a");
  EXPECT_EQ(scheduler.agent_load().count("a"), 0u);  // two units given back
  EXPECT_EQ(scheduler.ids_in_state(TaskState::Ready), std::set<std::string>{claimed});
  EXPECT_EQ(scheduler.ids_in_state(TaskState::Crashed), std::set<std::string>{running});
  EXPECT_TRUE(scheduler.ids_in_state(TaskState::Claimed).empty());
}

TEST_F(SchedulerTest, ClockSteppedBackExpiresNothing) {
  std::string running = add({ev::Register{}, ev::DependenciesComplete{}, ev::Claim{"a", "tok"}, ev::Start{"a"}});
  // The heartbeat was at 10'000'000, so an unsigned 1'000 - 10'000'000 would wrap to a huge age
  // and crash a healthy task. A heartbeat ahead of the clock must count as fresh.
  clock.set(1'000);  // far before the heartbeat
  EXPECT_TRUE(scheduler.expire_heartbeats().empty());
  EXPECT_EQ(state_of(running), TaskState::InProgress);
}

// Reads one time for the first `late_reads` readings, then another: the
// scan sees an expired heartbeat, the pass's second look a fresh one (a
// heartbeat arrived in between).
class ScriptedClock final : public agent::Clock {
 public:
  ScriptedClock(std::uint64_t late, int late_reads, std::uint64_t then) : late_(late), reads_(late_reads), then_(then) {}
  // The test is on the value before the decrement: with late_reads 1, the first call sees 1 and
  // gives the late time, the next sees 0 and gives the other. The counter then runs below zero, so
  // it must be signed.
  std::uint64_t now_ms() const override { return reads_-- > 0 ? late_ : then_; }

 private:
  std::uint64_t late_;
  mutable std::atomic<int> reads_;
  std::uint64_t then_;
};

TEST(SchedulerRace, AHeartbeatAfterTheScanKeepsTheTaskAlive) {
  agent::ManualClock setup(1'000'000);
  auto task = agent::AgentTask::create("t", "", setup);
  for (const auto& e : kClaimed) ASSERT_TRUE(task.fsm.apply(e, setup));
  ASSERT_TRUE(task.fsm.apply(ev::Start{"a"}, setup));
  std::string id = task.id;
  // The heartbeat is at 1'000'000. The scan reads 1'090'001, an age of 90'001 and expired; the
  // second look reads 1'000'010, an age of 10 and fresh. Only one late reading exists, so the
  // constructor and insert_task() must not use it up: the scan would then see a fresh heartbeat
  // and the test would pass without the race.
  ScriptedClock clock(1'000'000 + 90'001, 1, 1'000'000 + 10);
  agent::Scheduler scheduler(agent::SchedulerConfig{}, clock);
  scheduler.insert_task(std::move(task));
  EXPECT_TRUE(scheduler.expire_heartbeats().empty());
  EXPECT_EQ(scheduler.snapshot_tasks().at(id).state(), TaskState::InProgress);
}

TEST_F(SchedulerTest, ClaimWithoutHeartbeatExpiresOnTheFirstPass) {
  auto task = agent::AgentTask::create("t", "", clock);
  for (const auto& e : kClaimed) ASSERT_TRUE(task.fsm.apply(e, clock));
  // A claim with no heartbeat counts as expired at once; the clock has not moved, and with its
  // heartbeat this task would have 90'000 ms left.
  task.fsm.last_heartbeat_ms.reset();
  std::string id = task.id;
  scheduler.insert_task(std::move(task));
  EXPECT_EQ(scheduler.expire_heartbeats(), std::vector<std::string>{id});
}

TEST_F(SchedulerTest, LoadNeverGoesBelowZeroAndUnknownAgentsStayUnknown) {
  add(kClaimed);
  // The expiry gives back a unit that "a" does not have, so the count must stop at zero. Releasing
  // an unknown agent must not create an entry, which is why its count is empty and not 0.
  scheduler.agent_load().set("a", 0);
  clock.advance(100'000);
  ASSERT_EQ(scheduler.expire_heartbeats().size(), 1u);
  EXPECT_EQ(scheduler.agent_load().count("a"), 0u);
  scheduler.agent_load().release("nobody");
  EXPECT_FALSE(scheduler.agent_load().count("nobody"));
}

TEST_F(SchedulerTest, PromotionFollowsDependencies) {
  std::string done = add({ev::Register{}, ev::DependenciesComplete{}, ev::Claim{"a", "t"}, ev::Start{"a"},
                          ev::Complete{"a", nullptr}});
  std::string failed = add({ev::Register{}, ev::DependenciesComplete{}, ev::Claim{"a", "t"}, ev::Start{"a"},
                            ev::Fail{"a", "e", false}});
  std::string cancelled = add({ev::Cancel{"x"}});
  std::string free_task = add_pending();
  std::string on_done = add_pending({done});
  std::string on_missing = add_pending({"no-such-task"});
  // One Completed dependency is not enough while another has failed.
  std::string on_failed = add_pending({done, failed});
  std::string on_cancelled = add_pending({cancelled});

  auto promoted = scheduler.promote_ready();
  EXPECT_EQ(std::set<std::string>(promoted.begin(), promoted.end()), (std::set<std::string>{free_task, on_done}));
  for (const auto& id : {on_missing, on_failed, on_cancelled}) EXPECT_EQ(state_of(id), TaskState::Pending);
  EXPECT_EQ(state_of(free_task), TaskState::Ready);
  EXPECT_EQ(scheduler.ready_queue_in_order().size(), 2u);
  EXPECT_TRUE(scheduler.promote_ready().empty());  // nothing twice
}

// Priority decides first, so "critical" leads despite nine retries and "normal" trails the high
// ones despite its deadline of 1. Then the earlier deadline wins, 100 with five retries before 200
// with none, and a task without one comes later. Then fewer retries: "retried" is the oldest of
// its group, created at 0, yet comes last in it. Creation time settles the rest, older first.
TEST_F(SchedulerTest, ReadyOrder) {
  using P = agent::TaskPriority;
  struct Entry {
    std::string id;
    P priority;
    std::optional<std::uint64_t> deadline;
    std::uint32_t retries;
    std::uint64_t created;
  };
  // Listed in the expected order; pushed in reverse.
  const std::vector<Entry> expected{
      {"critical", P::Critical, std::nullopt, 9, 9},
      {"high-deadline-early", P::High, 100, 5, 9},
      {"high-deadline-late", P::High, 200, 0, 1},
      {"high-no-deadline-older", P::High, std::nullopt, 0, 1},
      {"high-no-deadline-newer", P::High, std::nullopt, 0, 2},
      {"high-no-deadline-retried", P::High, std::nullopt, 1, 0},
      {"normal", P::Normal, 1, 0, 0},
      {"low", P::Low, std::nullopt, 0, 0},
  };
  agent::ReadyQueue queue;
  // Pushing in reverse makes sure that a queue which merely kept insertion order would fail.
  for (auto it = expected.rbegin(); it != expected.rend(); ++it)
    queue.push(agent::QueueEntry{it->deadline, it->id, it->created, it->retries, it->priority});
  ASSERT_EQ(queue.top()->task_id, "critical");
  auto ordered = queue.in_order();
  ASSERT_EQ(ordered.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ordered[i].task_id, expected[i].id) << i;
}

TEST_F(SchedulerTest, PromotedTasksQueueByPriority) {
  // The low task goes in first, so arrival order would give the opposite of what is expected.
  std::string low = add_pending({}, agent::TaskPriority::Low);
  std::string critical = add_pending({}, agent::TaskPriority::Critical);
  scheduler.promote_ready();
  auto queued = scheduler.ready_queue_in_order();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].task_id, critical);
  EXPECT_EQ(queued[1].task_id, low);
}

}  // namespace
