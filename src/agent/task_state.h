// The states an agent task moves through and its priorities. The code of
// each value is its position (`TaskState::InProgress` is 4); debug output
// shows the variant name, the health checks the upper-case name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace agent {

enum class TaskState : std::uint8_t {
  Created,
  Pending,      // waiting for its dependencies
  Ready,        // may be claimed
  Claimed,      // an agent holds it; heartbeat watched
  InProgress,   // heartbeat watched
  Completed,    // terminal
  Failed,       // terminal
  Crashed,      // waiting for recovery
  Cancelled,    // terminal
  TimedOut,     // no transition enters it
};

// "InProgress"
std::string_view debug_name(TaskState state);
// "IN_PROGRESS"
std::string_view upper_name(TaskState state);
// The state of an upper-case name, or none.
std::optional<TaskState> state_from_upper_name(std::string_view name);

bool is_terminal(TaskState state);  // Completed, Failed, Cancelled

// A larger code is more urgent.
enum class TaskPriority : std::uint8_t { Low, Normal, High, Critical };

std::string_view debug_name(TaskPriority priority);  // "High"

}  // namespace agent
