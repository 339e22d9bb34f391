/*
 * Builds a new task from a name, a description and one clock reading, and lists by state name
 * which observed state may follow which.
 */
#include "agent/task.h"

#include "base/uuid.h"

namespace agent {

AgentTask AgentTask::create(std::string name, std::string description, const Clock& clock) {
  AgentTask task;
  task.created_at_ms = clock.now_ms();
  // Copied, not read again, so both times are equal.
  task.updated_at_ms = task.created_at_ms;
  task.id = base::new_uuid_v4();
  task.name = std::move(name);
  task.description = std::move(description);
  return task;
}

TransitionRules transition_rules() {
  return {
      {"CREATED", {"PENDING", "CANCELLED"}},
      {"PENDING", {"READY", "CANCELLED"}},
      {"READY", {"CLAIMED", "CANCELLED"}},
      {"CLAIMED", {"IN_PROGRESS", "READY", "CANCELLED"}},
      {"IN_PROGRESS", {"COMPLETED", "FAILED", "CRASHED", "READY", "CANCELLED"}},
      {"CRASHED", {"READY", "FAILED"}},
      {"FAILED", {"PENDING", "CANCELLED"}},
  };
}

}  // namespace agent
