/*
 * Maps task states and priorities to their names and upper-case state names back to states. State
 * names come from one table indexed by the state's code, so both directions agree.
 */
#include "agent/task_state.h"

#include <array>
#include <utility>

namespace agent {
namespace {

struct StateNames {
  std::string_view debug, upper;
};

// Rows must follow the order of TaskState: code 4 picks the fifth row, InProgress. A new state
// needs a row here and a larger array size.
constexpr std::array<StateNames, 10> kStateNames{{
    {"Created", "CREATED"},
    {"Pending", "PENDING"},
    {"Ready", "READY"},
    {"Claimed", "CLAIMED"},
    {"InProgress", "IN_PROGRESS"},
    {"Completed", "COMPLETED"},
    {"Failed", "FAILED"},
    {"Crashed", "CRASHED"},
    {"Cancelled", "CANCELLED"},
    {"TimedOut", "TIMED_OUT"},
}};

}  // namespace

std::string_view debug_name(TaskState state) { return kStateNames[static_cast<size_t>(state)].debug; }
std::string_view upper_name(TaskState state) { return kStateNames[static_cast<size_t>(state)].upper; }

std::optional<TaskState> state_from_upper_name(std::string_view name) {
  for (size_t i = 0; i < kStateNames.size(); ++i)
    if (kStateNames[i].upper == name) return static_cast<TaskState>(i);
  return std::nullopt;
}

bool is_terminal(TaskState state) {
  // Crashed is not terminal, since a crashed task can still be recovered.
  return state == TaskState::Completed || state == TaskState::Failed || state == TaskState::Cancelled;
}

std::string_view debug_name(TaskPriority priority) {
  switch (priority) {
    case TaskPriority::Low: return "Low";
    case TaskPriority::Normal: return "Normal";
    case TaskPriority::High: return "High";
    case TaskPriority::Critical: return "Critical";
  }
  // Reached only by a value outside the enumerators.
  return "Normal";
}

}  // namespace agent
