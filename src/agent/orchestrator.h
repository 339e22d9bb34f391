// The agent orchestrator: the scheduler and its task table, the hybrid
// logical clock and the write-ahead log, the health observer, the
// resilience registry and a deliberation engine, built by
// `Orchestrator::create` and driven by three periodic tasks (heartbeat
// sweep, ready sweep, health report) while it runs.
//
// With its log enabled the orchestrator's tasks are the log's: each ready
// sweep first takes in what other processes appended (tasks `cvn agent
// submit` created, claims and results of workers), registers new tasks,
// and every state change a sweep makes is appended to the log, so the
// file always tells what the orchestrator did.
//
// Thread-safety: the components lock themselves and are shared with the
// periodic tasks. `stop` and `running` may be called from any thread,
// `start` from the thread that owns the orchestrator; the destructor stops
// the tasks and waits for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "agent/clock.h"
#include "agent/shared_deliberation_engine.h"
#include "agent/observability.h"
#include "agent/orchestrator_error.h"
#include "agent/resilience.h"
#include "agent/scheduler.h"
#include "agent/task_records.h"
#include "agent/write_ahead_log.h"

namespace agent {

struct OrchestratorConfig {
  std::filesystem::path wal_dir;
  std::chrono::milliseconds observability_interval{std::chrono::seconds(30)};
  std::chrono::milliseconds heartbeat_sweep_interval{std::chrono::seconds(10)};
  std::chrono::milliseconds ready_sweep_interval{std::chrono::seconds(5)};
  SchedulerConfig scheduler;
  std::uint32_t node_id = 1;
  bool wal_enabled = true;  // false: no folder or file is touched
};

// What the health task does with a report that is not empty; logs it at
// WARN unless a test listens instead.
using ReportSink = std::function<void(const ObservabilityReport&)>;

class Orchestrator {
 public:
  // Only opening the log can fail: `WALError` with the system's text.
  static std::expected<std::unique_ptr<Orchestrator>, OrchestratorError> create(OrchestratorConfig config,
                                                                               const Clock& clock = system_clock());
  ~Orchestrator();
  Orchestrator(const Orchestrator&) = delete;
  Orchestrator& operator=(const Orchestrator&) = delete;

  // Sets `running` and launches the three periodic tasks, each doing its
  // work once at once and then once per period; returns at once.
  void start();
  // Clears `running`; each task ends at its next tick (woken early).
  void stop();
  bool running() const;

  const OrchestratorConfig& config() const { return config_; }
  Scheduler& scheduler() { return *scheduler_; }
  Observer& observer() { return *observer_; }
  ResilienceRegistry& resilience() { return *resilience_; }
  WriteAheadLog* wal() { return wal_.get(); }
  const std::shared_ptr<HybridLogicalClock>& hybrid_clock() const { return hlc_; }

  // The orchestrator's own deliberation engine, behind its lock (not swept).
  SharedDeliberationEngine& deliberation() { return deliberation_; }

  void set_report_sink(ReportSink sink) { report_sink_ = std::move(sink); }

  // One ready sweep and one heartbeat sweep with the log's intake and
  // records (what the periodic tasks run); callable without starting.
  void sweep_ready();
  void sweep_heartbeats();

 private:
  Orchestrator(OrchestratorConfig config, const Clock& clock);
  void run_periodic(std::chrono::milliseconds period, const std::function<void()>& work);
  // Under `log_mutex_`: what other writers appended, folded into the
  // mirror and the scheduler; then new tasks registered.
  void take_in_log();
  // Under `log_mutex_`: a state change the scheduler made, appended to the
  // log and applied to the mirror.
  void record_change(const std::string& task_id, TaskState from, TaskState to);
  bool wait_for_tick(std::chrono::steady_clock::time_point tick);

  OrchestratorConfig config_;
  const Clock* clock_;
  std::shared_ptr<HybridLogicalClock> hlc_;
  std::unique_ptr<WriteAheadLog> wal_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<Observer> observer_;
  std::unique_ptr<ResilienceRegistry> resilience_;
  ReportSink report_sink_;

  mutable std::shared_mutex running_lock_;
  bool running_ = false;
  std::mutex wake_mutex_;
  std::condition_variable wake_;

  SharedDeliberationEngine deliberation_;

  // Kept for later use by submitters; nothing reads them yet.
  std::shared_mutex spare_lock_;
  std::unordered_map<std::string, std::string> spare_table_;
  std::uint64_t spare_counter_ = 0;

  std::vector<std::thread> tasks_;

  // The task table the log describes, and where reading it stopped.
  std::mutex log_mutex_;
  TaskTable mirror_;
  std::unique_ptr<WalReader> reader_;
};

// The heartbeat sweep's, the ready sweep's and the health task's work.
void run_heartbeat_sweep(Scheduler& scheduler);
void run_ready_sweep(Scheduler& scheduler);
void run_health_check(const Scheduler& scheduler, const Observer& observer, const ReportSink& sink);

}  // namespace agent
