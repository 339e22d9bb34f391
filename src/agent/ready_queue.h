// The scheduler's queue of ready tasks: a binary heap of copies of each
// task's ordering values taken when it was queued, its top the first entry
// in ready order. Not locked itself; the scheduler guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/task_state.h"

namespace agent {

struct AgentTask;

struct QueueEntry {
  std::optional<std::uint64_t> deadline_ms;
  std::string task_id;
  std::uint64_t created_at_ms = 0;
  std::uint32_t retry_count = 0;
  TaskPriority priority = TaskPriority::Normal;

  static QueueEntry of(const AgentTask& task);
};

// Ready order: higher priority; then a deadline before none, an earlier
// deadline first; then fewer retries; then older. The id is not compared,
// so entries equal in those four come in no particular order.
bool comes_before(const QueueEntry& a, const QueueEntry& b);

class ReadyQueue {
 public:
  // Appends, then moves the entry up while it comes before its parent.
  void push(QueueEntry entry);
  const QueueEntry* top() const { return heap_.empty() ? nullptr : &heap_.front(); }
  size_t size() const { return heap_.size(); }
  // A copy of every entry in ready order; the queue is unchanged.
  std::vector<QueueEntry> in_order() const;

 private:
  std::vector<QueueEntry> heap_;
};

}  // namespace agent
