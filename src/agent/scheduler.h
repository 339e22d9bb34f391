// The orchestrator's table of tasks and what is derived from it: the ready
// queue, an index of task ids by state and the per-agent load. Three passes
// run on timers: expiring tasks whose holder stopped sending heartbeats,
// promoting pending tasks whose dependencies are done, and snapshotting the
// table for the health report. Every state change goes through the task's
// state machine while the task table's write lock is held; refusals are
// silent and leave the task as it was.
//
// Thread-safety: every table sits behind its own reader-writer lock and the
// passes may run concurrently. Lock order: the task table, then the ready
// queue; the state index and the agent load are locked only while no other
// scheduler lock is held.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "agent/agent_load.h"
#include "agent/clock.h"
#include "agent/ready_queue.h"
#include "agent/task.h"

namespace agent {

struct SchedulerConfig {
  double rate = 100.0;                      // copied into the rate table
  std::uint64_t lease_ms = 300000;          // not used by the passes
  std::uint64_t heartbeat_timeout_ms = 90000;
  std::uint64_t reservation_ms = 60000;     // not used by the passes
  std::uint32_t max_tasks_per_agent = 5;    // copied into the agent load table
  std::uint32_t burst = 20;                 // copied into the rate table
  bool fair_share = true;                   // not used by the passes
  bool preemption = true;                   // not used by the passes
};

using TaskTable = std::unordered_map<std::string, AgentTask>;

class Scheduler {
 public:
  explicit Scheduler(SchedulerConfig config, const Clock& clock = system_clock());

  const SchedulerConfig& config() const { return config_; }

  // A complete copy of the table, histories included.
  TaskTable snapshot_tasks() const;

  // Sends Timeout to every Claimed or InProgress task whose heartbeat
  // expired; the ids the state machine accepted it for. Each holder's load
  // goes down by one.
  std::vector<std::string> expire_heartbeats();

  // Sends DependenciesComplete to every Pending task whose dependencies
  // are all in the table and Completed, and queues it; the ids promoted.
  std::vector<std::string> promote_ready();

  // Moves the id from the old state's set of the index to the new one's.
  void reindex(const std::string& task_id, TaskState old_state, TaskState new_state);

  // Puts a task into the table (replacing one with the same id) and the
  // state index. The passes work on whatever the table holds.
  void insert_task(AgentTask task);

  std::vector<QueueEntry> ready_queue_in_order() const;
  std::set<std::string> ids_in_state(TaskState state) const;
  AgentLoad& agent_load() { return agent_load_; }

 private:
  std::vector<std::string> task_ids_locked() const;

  SchedulerConfig config_;
  const Clock* clock_;

  mutable std::shared_mutex ready_lock_;
  ReadyQueue ready_;

  mutable std::shared_mutex tasks_lock_;
  TaskTable tasks_;

  mutable std::shared_mutex index_lock_;
  std::unordered_map<TaskState, std::set<std::string>> state_index_;

  // Held for their settings; nothing here uses them yet.
  mutable std::shared_mutex rate_lock_;
  std::unordered_map<std::string, double> rate_table_;
  mutable std::shared_mutex reserved_lock_;
  std::unordered_map<std::string, std::string> reserved_;

  AgentLoad agent_load_;
};

}  // namespace agent
