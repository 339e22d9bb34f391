/*
 * Renders an error as text by looking up its kind in one table and adding the message.
 */
#include "agent/orchestrator_error.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace agent {
namespace {

struct KindTexts {
  std::string_view name, prefix;
};

// Indexed by the numeric value of Kind, so the rows must keep the enum's order and count:
// CircuitOpen is 3 and picks the fourth row.
constexpr std::array<KindTexts, 7> kTexts{{
    {"SchedulerError", "Scheduler error: "},
    {"TransitionError", "Transition error: "},
    {"WALError", "WAL error: "},
    {"CircuitOpen", "Circuit breaker open: "},
    {"AgentNotFound", "Agent not found: "},
    {"Unauthorized", "Unauthorized: "},
    {"DeliberationError", "Deliberation error: "},
}};

}  // namespace

std::string OrchestratorError::display() const {
  return std::string(kTexts[static_cast<size_t>(kind)].prefix) + message;
}

std::string OrchestratorError::debug() const {
  return std::string(kTexts[static_cast<size_t>(kind)].name) + "(" + base::debug_quoted(message) + ")";
}

}  // namespace agent
