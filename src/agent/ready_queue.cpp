/*
 * Keeps ready tasks in an array-based heap ordered by comes_before, which both push and the sorted
 * copy use.
 */
#include "agent/ready_queue.h"

#include <algorithm>

#include "agent/task.h"

namespace agent {

// Copies the values, so later changes to the task do not disturb the heap.
QueueEntry QueueEntry::of(const AgentTask& task) {
  return QueueEntry{task.deadline_ms, task.id, task.created_at_ms, task.fsm.retry_count, task.priority};
}

bool comes_before(const QueueEntry& a, const QueueEntry& b) {
  if (a.priority != b.priority) return a.priority > b.priority;
  if (a.deadline_ms.has_value() != b.deadline_ms.has_value()) return a.deadline_ms.has_value();
  // Here both entries have a deadline or neither does; with none, or equal ones, the retry count
  // decides.
  if (a.deadline_ms && *a.deadline_ms != *b.deadline_ms) return *a.deadline_ms < *b.deadline_ms;
  if (a.retry_count != b.retry_count) return a.retry_count < b.retry_count;
  return a.created_at_ms < b.created_at_ms;
}

void ReadyQueue::push(QueueEntry entry) {
  heap_.push_back(std::move(entry));
  size_t at = heap_.size() - 1;
  while (at > 0) {
    // An entry added at index 5 is compared with index 2, then with index 0.
    size_t parent = (at - 1) / 2;
    if (!comes_before(heap_[at], heap_[parent])) break;
    std::swap(heap_[at], heap_[parent]);
    at = parent;
  }
}

std::vector<QueueEntry> ReadyQueue::in_order() const {
  std::vector<QueueEntry> entries = heap_;
  // The heap guarantees only its top, so a full listing needs a sort.
  std::stable_sort(entries.begin(), entries.end(), comes_before);
  return entries;
}

}  // namespace agent
