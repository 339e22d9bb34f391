/*
 * Three timer threads run the work here: two sweeps that change task states and a health check
 * that only reads. Both sweeps hold log_mutex_ from end to end: they fold new log entries into
 * mirror_ and the scheduler, let the scheduler decide, then write its decisions back through
 * record_change. The mirror moves only with the log, so it can lag the scheduler when an append
 * fails. With the log disabled, intake and recording return at once and the sweeps work on the
 * scheduler alone.
 */
#include "agent/orchestrator.h"

#include <spdlog/spdlog.h>

namespace agent {

// Keeps only the clock's address, so the clock must outlive the orchestrator. The owned components
// stay null until create fills them in.
Orchestrator::Orchestrator(OrchestratorConfig config, const Clock& clock)
    : config_(std::move(config)), clock_(&clock), deliberation_(clock) {}

std::expected<std::unique_ptr<Orchestrator>, OrchestratorError> Orchestrator::create(OrchestratorConfig config,
                                                                                    const Clock& clock) {
  std::unique_ptr<Orchestrator> made(new Orchestrator(std::move(config), clock));
  // Built before the log because WriteAheadLog::open is handed this shared clock.
  made->hlc_ = std::make_shared<HybridLogicalClock>();
  made->hlc_->physical = clock.now_ms();
  made->hlc_->node_id = made->config_.node_id;
  if (made->config_.wal_enabled) {
    auto opened = WriteAheadLog::open(made->config_.wal_dir, made->hlc_);
    if (!opened) return std::unexpected(OrchestratorError{OrchestratorError::Kind::WALError, opened.error()});
    made->wal_ = std::move(*opened);
    made->reader_ = std::make_unique<WalReader>(made->wal_->path());
  }
  made->scheduler_ = std::make_unique<Scheduler>(made->config_.scheduler, clock);
  made->observer_ = std::make_unique<Observer>(clock);
  made->resilience_ = std::make_unique<ResilienceRegistry>();
  return made;
}

Orchestrator::~Orchestrator() {
  // The flag must be cleared before the joins, or they would wait on loops that never end. Joining
  // here also keeps the members alive until the last thread has stopped using them.
  stop();
  for (auto& task : tasks_)
    if (task.joinable()) task.join();
}

// Drops the expired ids and records nothing, unlike Orchestrator::sweep_heartbeats.
void run_heartbeat_sweep(Scheduler& scheduler) { (void)scheduler.expire_heartbeats(); }
void run_ready_sweep(Scheduler& scheduler) { (void)scheduler.promote_ready(); }

void run_health_check(const Scheduler& scheduler, const Observer& observer, const ReportSink& sink) {
  // Works on a copy, so the scheduler's table lock is not held while the report is built or
  // delivered.
  TaskTable snapshot = scheduler.snapshot_tasks();
  ObservabilityReport report = observability_report(observer, snapshot);
  if (report.empty()) return;
  if (sink)
    sink(report);
  else
    spdlog::warn("Observability issues detected: {}", debug_text(report));
}

void Orchestrator::take_in_log() {
  if (!reader_) return;
  auto entries = reader_->read_new();
  // A failed read leaves the mirror and the scheduler as they were, and the calling sweep carries
  // on with the tasks already known.
  if (!entries) {
    spdlog::warn("Reading the task log failed: {}", entries.error().one_line());
    return;
  }
  for (const WALEntry& entry : *entries) {
    // The whole task is copied from the mirror, replacing the scheduler's entry with the same id.
    for (const std::string& id : apply_wal_entry(mirror_, entry)) scheduler_->insert_task(mirror_.at(id));
    observe_wal_entry(*observer_, mirror_, entry);
  }
  // A submitted task is registered by the orchestrator that takes it in.
  std::vector<std::string> created;
  // Ids are gathered first because record_change passes mirror_ on to be modified, which must not
  // happen while this loop iterates over it.
  for (const auto& [id, task] : mirror_)
    if (task.state() == TaskState::Created) created.push_back(id);
  for (const std::string& id : created) {
    // If the append fails, the mirror still says Created. The task is then inserted in that state,
    // promote_ready passes over it, and the next successful intake tries again.
    record_change(id, TaskState::Created, TaskState::Pending);
    scheduler_->insert_task(mirror_.at(id));
  }
}

void Orchestrator::record_change(const std::string& task_id, TaskState from, TaskState to) {
  if (!wal_) return;
  auto task = mirror_.find(task_id);
  const std::uint64_t fencing = task == mirror_.end() ? 0 : task->second.fsm.fencing_token;
  auto appended = wal_->append(
      TaskStateChange{task_id, std::string(upper_name(from)), std::string(upper_name(to)), fencing}, *clock_);
  if (!appended) {
    spdlog::warn("Recording task {} {} -> {} failed: {}", task_id, upper_name(from), upper_name(to), appended.error());
    return;
  }
  // Reached only after a successful append, so the mirror never shows a change the log refused.
  apply_wal_entry(mirror_, *appended);
}

void Orchestrator::sweep_ready() {
  std::lock_guard lock(log_mutex_);
  take_in_log();
  for (const std::string& id : scheduler_->promote_ready()) record_change(id, TaskState::Pending, TaskState::Ready);
}

void Orchestrator::sweep_heartbeats() {
  std::lock_guard lock(log_mutex_);
  take_in_log();
  // expire_heartbeats returns ids only, and the state machine picks the new state, so the old and
  // new states are read from snapshots on either side of the call.
  const TaskTable before = scheduler_->snapshot_tasks();
  const std::vector<std::string> expired = scheduler_->expire_heartbeats();
  if (expired.empty()) return;
  const TaskTable after = scheduler_->snapshot_tasks();
  for (const std::string& id : expired) {
    auto was = before.find(id), now = after.find(id);
    if (was != before.end() && now != after.end()) record_change(id, was->second.state(), now->second.state());
  }
}

void Orchestrator::start() {
  {
    // Set before the threads exist, since a loop that found the flag false at its first tick would
    // end without doing any work.
    std::unique_lock lock(running_lock_);
    running_ = true;
  }
  // Tasks of an earlier start have ended or end at their next tick.
  tasks_.emplace_back([this] { run_periodic(config_.heartbeat_sweep_interval, [this] { sweep_heartbeats(); }); });
  tasks_.emplace_back([this] { run_periodic(config_.ready_sweep_interval, [this] { sweep_ready(); }); });
  // This task does not take log_mutex_, so it can run beside a sweep.
  tasks_.emplace_back([this] {
    run_periodic(config_.observability_interval, [this] { run_health_check(*scheduler_, *observer_, report_sink_); });
  });
}

void Orchestrator::stop() {
  {
    // Released before wake_mutex_ is taken: wait_for_tick locks the two in the opposite order, so
    // nesting them here could deadlock.
    std::unique_lock lock(running_lock_);
    running_ = false;
  }
  // Holding wake_mutex_ keeps the notification from falling between a waiter's check of the flag
  // and its sleep, where it would be lost until the next tick.
  std::lock_guard wake(wake_mutex_);
  wake_.notify_all();
}

bool Orchestrator::running() const {
  std::shared_lock lock(running_lock_);
  return running_;
}

// Waits until the tick or a stop, whichever comes first; then whether the
// orchestrator still runs.
bool Orchestrator::wait_for_tick(std::chrono::steady_clock::time_point tick) {
  std::unique_lock lock(wake_mutex_);
  wake_.wait_until(lock, tick, [this] { return !running(); });
  return running();
}

void Orchestrator::run_periodic(std::chrono::milliseconds period, const std::function<void()>& work) {
  // The first tick completes at once; later ones fall at multiples of the
  // period after the start, so slow work does not shift the schedule.
  const auto started = std::chrono::steady_clock::now();
  // A period of zero would put every tick at the start time and make the loop spin, so the step is
  // at least 1 ms.
  const auto step = std::max(period, std::chrono::milliseconds(1));
  for (std::uint64_t n = 0;; ++n) {
    // Missed ticks are caught up, not skipped. With a 5 s period and first work lasting 12 s, the
    // ticks for 5 s and 10 s run back to back, and the loop then waits for 15 s.
    if (!wait_for_tick(started + step * n)) return;
    work();
  }
}

}  // namespace agent
