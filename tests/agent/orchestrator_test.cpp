// The built orchestrator and its periodic tasks with a test clock: each
// task works once at once, a healthy table reports nothing, a stale task is
// reported on the first tick, and stopping ends the tasks. Also the default
// resilience guards and the shared engine's sweep.
#include "agent/orchestrator.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "agent/shared_deliberation_engine.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::eventually;
namespace ev = agent::event;

// Intervals run in real time and do not follow the ManualClock, so an hour leaves each periodic
// task only the pass it makes on starting.
agent::OrchestratorConfig quick_config(const std::filesystem::path& wal_dir) {
  agent::OrchestratorConfig config{.wal_dir = wal_dir};
  config.observability_interval = 1h;  // only the first tick, at once
  config.heartbeat_sweep_interval = 1h;
  config.ready_sweep_interval = 1h;
  return config;
}

TEST(Orchestrator, PeriodicTasksWorkAtOnceAndStop) {
  testing_support::TempDir dir;
  agent::ManualClock clock(10'000'000);
  auto made = agent::Orchestrator::create(quick_config(dir.path() / "wal"), clock);
  ASSERT_TRUE(made) << made.error().display();
  agent::Orchestrator& orchestrator = **made;
  EXPECT_EQ(orchestrator.wal()->sequence(), 0u);
  EXPECT_EQ(orchestrator.hybrid_clock()->node_id, 1u);

  auto claimed = agent::AgentTask::create("claimed", "", clock);
  for (agent::TaskEvent e : {agent::TaskEvent(ev::Register{}), agent::TaskEvent(ev::DependenciesComplete{}),
                             agent::TaskEvent(ev::Claim{"a", "t"})})
    ASSERT_TRUE(claimed.fsm.apply(e, clock));
  auto pending = agent::AgentTask::create("pending", "", clock);
  ASSERT_TRUE(pending.fsm.apply(ev::Register{}, clock));
  pending.created_at_ms = clock.now_ms() - 3'600'001;  // stale: reported at once
  std::string claimed_id = claimed.id, pending_id = pending.id;
  // The ready sweep also runs at once; without an unfinished dependency it could promote this task
  // before the health task looks, and no stale report would come.
  pending.depends_on.push_back({claimed_id});  // not Completed: stays pending
  orchestrator.scheduler().insert_task(std::move(claimed));
  orchestrator.scheduler().insert_task(std::move(pending));
  // This has to come before start(), as there is only one tick to act on it: the claim's heartbeat
  // is now 90'001 ms old, one past the timeout.
  clock.advance(90'001);

  std::mutex seen_mutex;
  std::vector<agent::ObservabilityReport> seen;
  // Set before start() so that the first report cannot be missed. The sink runs while the test
  // polls `seen`, hence the mutex.
  orchestrator.set_report_sink([&](const agent::ObservabilityReport& report) {
    std::lock_guard lock(seen_mutex);
    seen.push_back(report);
  });
  orchestrator.start();
  EXPECT_TRUE(orchestrator.running());
  EXPECT_TRUE(eventually([&] {
    return orchestrator.scheduler().snapshot_tasks().at(claimed_id).state() == agent::TaskState::Ready;
  }));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(seen_mutex);
    return !seen.empty();
  }));
  {
    std::lock_guard lock(seen_mutex);
    ASSERT_EQ(seen.size(), 1u);
    // The task id is generated, and whether the claimed task has expired by then depends on
    // timing, so the test looks for this fragment and not the full text.
    EXPECT_NE(agent::debug_text(seen[0]).find("StalePending { task_id: \"" + pending_id + "\""), std::string::npos);
  }
  // Ends the tasks while what the sink captures still exists: `seen` and its mutex are declared
  // after `made` and so are destroyed before it.
  orchestrator.stop();
  EXPECT_FALSE(orchestrator.running());
}

TEST(Orchestrator, HealthyTableReportsNothing) {
  agent::ManualClock clock(10'000'000);
  auto config = quick_config({});
  config.wal_enabled = false;
  // About ten ticks fit into the 50 ms sleep below, and each would call the sink if it found an
  // issue.
  config.observability_interval = 5ms;
  auto made = agent::Orchestrator::create(config, clock);
  ASSERT_TRUE(made);
  std::atomic<int> reports{0};
  (*made)->set_report_sink([&](const agent::ObservabilityReport&) { ++reports; });
  auto task = agent::AgentTask::create("fine", "", clock);
  (*made)->scheduler().insert_task(std::move(task));
  (*made)->start();
  std::this_thread::sleep_for(50ms);
  (*made)->stop();
  EXPECT_EQ(reports.load(), 0);
}

// The health task's WARN line, caught by a logger of the test's own.
TEST(Orchestrator, HealthTaskLogsTheReportAtWarn) {
  // The sink writes to this stream by reference, so the previous default logger must be back in
  // place before the stream goes out of scope.
  std::ostringstream captured;
  auto previous = spdlog::default_logger();
  auto logger = std::make_shared<spdlog::logger>("test", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured));
  // Level and message only; a timestamp would rule out the exact comparison below.
  logger->set_pattern("%l %v");
  spdlog::set_default_logger(logger);

  agent::ManualClock clock(1'700'000'000'000);
  agent::Scheduler scheduler(agent::SchedulerConfig{}, clock);
  agent::Observer observer(clock);
  agent::run_health_check(scheduler, observer, {});
  EXPECT_EQ(captured.str(), "");  // a healthy (empty) table logs nothing

  auto task = agent::AgentTask::create("claimed", "", clock);
  task.id = "t1";
  // Written directly, without a Claim event, so the task has no claim token and the check finds
  // one violation to log.
  task.fsm.state = agent::TaskState::Claimed;
  scheduler.insert_task(std::move(task));
  agent::run_health_check(scheduler, observer, {});
  spdlog::set_default_logger(previous);
  EXPECT_EQ(captured.str(),
            "warning Observability issues detected: ObservabilityReport { invariant_violations: "
            "[MissingClaimToken { task_id: \"t1\" }], cascade_alert: None, livelock_alerts: [], zombie_tasks: [], "
            "checked_at: 1700000000000 }\n");
}

TEST(Resilience, DefaultGuards) {
  agent::ResilienceRegistry registry;
  EXPECT_EQ(registry.size(), 3u);
  auto database = registry.find("database");
  ASSERT_TRUE(database);
  EXPECT_EQ(database->breaker.open_duration, 30s);
  EXPECT_EQ(database->breaker.failure_threshold, 5u);
  EXPECT_EQ(database->limiter.limit_high, 200u);
  EXPECT_EQ(database->retry.max_attempts, 3u);
  EXPECT_EQ(database->retry.base_delay_ms, 100u);
  EXPECT_EQ(registry.find("external_api")->breaker.open_duration, 60s);
  EXPECT_EQ(registry.find("file_io")->retry.max_attempts, 2u);
  // Registering a name again replaces its guard, so the size stays three. The last value is the
  // retry limit, which goes from 2 to 9.
  registry.register_guard(agent::make_guard({"file_io", 1s, 1, 1, 1, 1, 1, 9}));
  EXPECT_EQ(registry.size(), 3u);
  EXPECT_EQ(registry.find("file_io")->retry.max_attempts, 9u);
}

TEST(OrchestratorError, DisplayAndDebugForms) {
  using K = agent::OrchestratorError::Kind;
  const std::vector<std::pair<K, std::string>> cases{
      {K::SchedulerError, "Scheduler error: m"}, {K::TransitionError, "Transition error: m"},
      {K::WALError, "WAL error: m"},             {K::CircuitOpen, "Circuit breaker open: m"},
      {K::AgentNotFound, "Agent not found: m"},  {K::Unauthorized, "Unauthorized: m"},
      {K::DeliberationError, "Deliberation error: m"},
  };
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  for (const auto& [kind, text] : cases) EXPECT_EQ((agent::OrchestratorError{kind, "m"}.display()), text);
  // debug() prints the name of the kind and escapes the quote in the message, where display() uses
  // a phrase such as "Circuit breaker open".
  EXPECT_EQ((agent::OrchestratorError{K::CircuitOpen, "a\"b"}.debug()), R"(CircuitOpen("a\"b"))");
}

// A finished session an hour and more old is gone after a sweep pass; an
// open one of the same age stays.
TEST(SharedDeliberationEngine, SweepForgetsFinishedSessions) {
  agent::ManualClock clock(100'000'000);
  agent::SharedDeliberationEngine shared(clock);
  std::string finished, open;
  {
    // The inner block gives the lock back before the sweep starts; if it were still held, the wait
    // below would be for a pass that cannot get the lock.
    auto guard = shared.lock();
    auto task = agent::AgentTask::create("security", "", clock);
    task.task_type = agent::TaskType::of(agent::TaskType::Kind::Deliberation);
    // Two sessions of one task get separate ids. They are equally old and differ only in the
    // opinions submitted, so age alone cannot explain the result.
    finished = *guard->start_session(task);
    open = *guard->start_session(task);
    // One opinion from each expert brings the session to Ready, the state that lets the sweep
    // remove it.
    for (const auto& expert : guard->find_session(finished)->experts) {
      auto opinion = agent::ExpertOpinion::create(expert.role, clock.now_ms());
      opinion.confidence = 0.9f;
      ASSERT_TRUE(guard->submit_opinion(finished, opinion));
    }
    ASSERT_EQ(guard->find_session(finished)->state, agent::DeliberationState::Ready);
  }
  // 61 minutes are 3'660'000 ms, past the default maximum age of 3'600'000. The clock moves before
  // the sweep starts, so the first pass already finds both sessions old enough.
  clock.advance(61 * 60'000);
  shared.start_sweep({.interval = 10ms});
  EXPECT_TRUE(shared.sweeping());
  EXPECT_TRUE(eventually([&] { return shared.sweep_passes() > 0; }));
  auto guard = shared.lock();
  EXPECT_FALSE(guard->find_session(finished));
  EXPECT_TRUE(guard->find_session(open));
}

TEST(SharedDeliberationEngine, PoisonedLockSkipsSweepPasses) {
  agent::SharedDeliberationEngine shared;
  try {
    auto guard = shared.lock();
    // The guard is destroyed while the exception unwinds the block, and that is what poisons the
    // lock; a guard that goes out of scope normally does not.
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(shared.poisoned());
  // The return value false reports a skipped pass, and the pass counter stays at zero.
  EXPECT_FALSE(shared.sweep_once());
  EXPECT_EQ(shared.sweep_passes(), 0u);
  EXPECT_EQ(agent::SweepSettings{}.interval, 300s);
  EXPECT_EQ(agent::SweepSettings{}.max_age_ms, 3'600'000u);
}

}  // namespace
