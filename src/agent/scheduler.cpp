/*
 * Moves tasks between states and keeps the state index, ready queue and agent load in step with
 * the task table. A pass changes a task under the table's write lock, then lets that lock go
 * before updating the index, so a reader may briefly see the new state in the table and the old
 * one in the index. Because locks are dropped midway, the passes look tasks up again by id instead
 * of keeping iterators.
 */
#include "agent/scheduler.h"

#include <mutex>
#include <utility>

namespace agent {

Scheduler::Scheduler(SchedulerConfig config, const Clock& clock)
    : config_(config), clock_(&clock), agent_load_(config.max_tasks_per_agent) {}

TaskTable Scheduler::snapshot_tasks() const {
  std::shared_lock lock(tasks_lock_);
  return tasks_;
}

// The caller must already hold tasks_lock_; locking it again here could deadlock.
std::vector<std::string> Scheduler::task_ids_locked() const {
  std::vector<std::string> ids;
  ids.reserve(tasks_.size());
  for (const auto& [id, task] : tasks_) ids.push_back(id);
  return ids;
}

// Works in two phases: a scan under the shared lock notes candidates, then each is checked again
// and changed under its own short write lock. Readers are thus not shut out for the whole pass.
std::vector<std::string> Scheduler::expire_heartbeats() {
  struct Noted {
    std::string id;
    TaskState state;
    std::uint64_t fencing_token;
  };
  std::vector<Noted> noted;
  {
    std::shared_lock lock(tasks_lock_);
    for (const auto& [id, task] : tasks_)
      if (task.fsm.heartbeat_expired(config_.heartbeat_timeout_ms, *clock_))
        noted.push_back({id, task.state(), task.fsm.fencing_token});
  }
  std::vector<std::string> expired;
  for (const auto& [id, old_state, fencing_token] : noted) {
    std::optional<std::string> holder;
    TaskState new_state = old_state;
    {
      std::unique_lock lock(tasks_lock_);
      auto found = tasks_.find(id);
      if (found == tasks_.end()) continue;
      // Between the scan and this lock the holder may have sent a heartbeat,
      // or the task may have been claimed afresh (a new fencing token): a
      // Timeout then would crash a live task or take away a new claim.
      const TaskStateMachine& fsm = found->second.fsm;
      if (fsm.fencing_token != fencing_token || !fsm.heartbeat_expired(config_.heartbeat_timeout_ms, *clock_))
        continue;
      // Copied before Timeout is applied, so the load is released for the agent that held the task
      // whatever the transition does to agent_id.
      holder = found->second.fsm.agent_id;
      auto applied = found->second.fsm.apply(event::Timeout{}, *clock_);
      if (!applied) continue;
      new_state = *applied;
      expired.push_back(id);
    }
    // The write lock ended with the block above, as reindex takes the index lock.
    reindex(id, old_state, new_state);
    if (holder) agent_load_.release(*holder);
  }
  return expired;
}

std::vector<std::string> Scheduler::promote_ready() {
  std::vector<std::string> promoted;
  std::unique_lock lock(tasks_lock_);
  // Iterates over a copy of the ids because the lock is released inside the loop, when another
  // thread may insert tasks and invalidate iterators into the table.
  for (const std::string& id : task_ids_locked()) {
    auto found = tasks_.find(id);
    if (found == tasks_.end() || found->second.state() != TaskState::Pending) continue;
    bool ready = true;
    // No dependencies means ready at once, while a dependency missing from the table blocks the
    // task. With A Completed, B waiting on A and C on B, a pass promotes only B, since C needs B
    // to be Completed, not just Ready.
    for (const auto& dependency : found->second.depends_on) {
      auto other = tasks_.find(dependency.task_id);
      if (other == tasks_.end() || other->second.state() != TaskState::Completed) {
        ready = false;
        break;
      }
    }
    if (!ready || !found->second.fsm.apply(event::DependenciesComplete{}, *clock_)) continue;
    promoted.push_back(id);
    // The state index is never locked under the task table's lock.
    lock.unlock();
    reindex(id, TaskState::Pending, TaskState::Ready);
    lock.lock();
    // The table may have changed while unlocked, so the old iterator cannot be trusted and the
    // queue entry is built from the task as it is now.
    found = tasks_.find(id);
    if (found == tasks_.end()) continue;
    std::unique_lock queue_lock(ready_lock_);
    ready_.push(QueueEntry::of(found->second));
  }
  return promoted;
}

void Scheduler::reindex(const std::string& task_id, TaskState old_state, TaskState new_state) {
  std::unique_lock lock(index_lock_);
  // An absent set or id is no error; the id still ends up in the new state's set.
  if (auto old_set = state_index_.find(old_state); old_set != state_index_.end()) old_set->second.erase(task_id);
  state_index_[new_state].insert(task_id);
}

void Scheduler::insert_task(AgentTask task) {
  std::string id = task.id;
  TaskState state = task.state();
  std::optional<TaskState> replaced;
  {
    std::unique_lock lock(tasks_lock_);
    // The replaced task's state is remembered so its index entry can be removed; otherwise the id
    // could be listed under two states.
    if (auto found = tasks_.find(id); found != tasks_.end()) replaced = found->second.state();
    tasks_.insert_or_assign(id, std::move(task));
  }
  std::unique_lock lock(index_lock_);
  if (replaced)
    if (auto old_set = state_index_.find(*replaced); old_set != state_index_.end()) old_set->second.erase(id);
  state_index_[state].insert(id);
}

std::vector<QueueEntry> Scheduler::ready_queue_in_order() const {
  std::shared_lock lock(ready_lock_);
  return ready_.in_order();
}

std::set<std::string> Scheduler::ids_in_state(TaskState state) const {
  std::shared_lock lock(index_lock_);
  auto found = state_index_.find(state);
  return found == state_index_.end() ? std::set<std::string>{} : found->second;
}

}  // namespace agent
