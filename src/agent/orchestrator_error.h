// The orchestrator's error vocabulary. Only `WALError` is produced today
// (the log could not be opened); the other kinds complete the set that
// callers and later operations share.
#pragma once

#include <string>
#include <string_view>

namespace agent {

struct OrchestratorError {
  enum class Kind {
    SchedulerError,
    TransitionError,
    WALError,
    CircuitOpen,
    AgentNotFound,
    Unauthorized,
    DeliberationError,
  };
  Kind kind = Kind::SchedulerError;
  std::string message;

  // "WAL error: Not a directory (os error 20)"
  std::string display() const;
  // `WALError("Not a directory (os error 20)")`
  std::string debug() const;
};

}  // namespace agent
