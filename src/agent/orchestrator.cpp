#include "agent/orchestrator.h"

#include <spdlog/spdlog.h>

namespace agent {

Orchestrator::Orchestrator(OrchestratorConfig config, const Clock& clock)
    : config_(std::move(config)), clock_(&clock), deliberation_(clock) {}

std::expected<std::unique_ptr<Orchestrator>, OrchestratorError> Orchestrator::create(OrchestratorConfig config,
                                                                                    const Clock& clock) {
  std::unique_ptr<Orchestrator> made(new Orchestrator(std::move(config), clock));
  made->hlc_ = std::make_shared<HybridLogicalClock>();
  made->hlc_->physical = clock.now_ms();
  made->hlc_->node_id = made->config_.node_id;
  if (made->config_.wal_enabled) {
    auto opened = WriteAheadLog::open(made->config_.wal_dir, made->hlc_);
    if (!opened) return std::unexpected(OrchestratorError{OrchestratorError::Kind::WALError, opened.error()});
    made->wal_ = std::move(*opened);
  }
  made->scheduler_ = std::make_unique<Scheduler>(made->config_.scheduler, clock);
  made->observer_ = std::make_unique<Observer>(clock);
  made->resilience_ = std::make_unique<ResilienceRegistry>();
  return made;
}

Orchestrator::~Orchestrator() {
  stop();
  for (auto& task : tasks_)
    if (task.joinable()) task.join();
}

void run_heartbeat_sweep(Scheduler& scheduler) { (void)scheduler.expire_heartbeats(); }
void run_ready_sweep(Scheduler& scheduler) { (void)scheduler.promote_ready(); }

void run_health_check(const Scheduler& scheduler, const Observer& observer, const ReportSink& sink) {
  TaskTable snapshot = scheduler.snapshot_tasks();
  ObservabilityReport report = observability_report(observer, snapshot);
  if (report.empty()) return;
  if (sink)
    sink(report);
  else
    spdlog::warn("Observability issues detected: {}", debug_text(report));
}

void Orchestrator::start() {
  {
    std::unique_lock lock(running_lock_);
    running_ = true;
  }
  // Tasks of an earlier start have ended or end at their next tick.
  tasks_.emplace_back([this] { run_periodic(config_.heartbeat_sweep_interval, [this] { run_heartbeat_sweep(*scheduler_); }); });
  tasks_.emplace_back([this] { run_periodic(config_.ready_sweep_interval, [this] { run_ready_sweep(*scheduler_); }); });
  tasks_.emplace_back([this] {
    run_periodic(config_.observability_interval, [this] { run_health_check(*scheduler_, *observer_, report_sink_); });
  });
}

void Orchestrator::stop() {
  {
    std::unique_lock lock(running_lock_);
    running_ = false;
  }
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
  const auto step = std::max(period, std::chrono::milliseconds(1));
  for (std::uint64_t n = 0;; ++n) {
    if (!wait_for_tick(started + step * n)) return;
    work();
  }
}

}  // namespace agent
