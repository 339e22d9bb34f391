// `AgentTask`: one unit of work for an AI coding agent, with its type,
// priority, input, dependencies and the state machine that drives it from
// `Created` to an end state. Tasks live in the scheduler's table; what
// lasts of them is the orchestrator's log, from which task_records.h
// rebuilds them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/clock.h"
#include "agent/fsm.h"
#include "agent/task_state.h"
#include "agent/task_type.h"

namespace agent {

struct TaskDependency {
  std::string task_id;  // the task depended on; the only field read
  bool flag_a = false;
  bool flag_b = false;
};

// Set and read by no operation of this subsystem.
struct TaskOutcome {
  nlohmann::json value;
};

struct AgentTask {
  TaskStateMachine fsm;

  std::optional<std::uint64_t> deadline_ms;  // orders the ready queue
  std::optional<TaskOutcome> outcome;
  std::string id;  // version-4 UUID
  std::string name;
  std::string description;
  std::vector<TaskDependency> depends_on;  // must be Completed before leaving Pending
  TaskType task_type = TaskType::custom_kind("generic");
  nlohmann::json input;  // null unless set
  std::map<std::string, nlohmann::json> metadata;
  std::uint64_t created_at_ms = 0;
  std::uint64_t updated_at_ms = 0;
  std::uint64_t revision = 1;
  TaskPriority priority = TaskPriority::Normal;

  // A new task: a fresh id, created and updated now, every other field at
  // its creation value. Cannot fail.
  static AgentTask create(std::string name, std::string description, const Clock& clock = system_clock());

  TaskState state() const { return fsm.state; }
};

// Which observed state may follow which, by upper-case name, for the
// health checks. Not the state machine's own table: it lets a failed task
// be re-queued, and "COMPLETED", "CANCELLED", "TIMED_OUT" have no row.
using TransitionRules = std::map<std::string, std::set<std::string>>;
TransitionRules transition_rules();

}  // namespace agent
