#include "base/shared_enums.h"

#include <array>
#include <cstddef>

namespace cvn {
namespace {

template <size_t N, typename E>
std::string_view lookup(const std::array<std::string_view, N>& names, E value) {
  auto index = static_cast<size_t>(value);
  return index < N ? names[index] : std::string_view{};
}

constexpr std::array<std::string_view, 2> kCorvelleStates{"Present", "RolledBack"};
constexpr std::array<std::string_view, 4> kTaskPriorities{"Low", "Normal", "High", "Critical"};
constexpr std::array<std::string_view, 10> kTaskStates{"Created",   "Pending",   "Ready",  "Claimed",
                                                       "InProgress", "Completed", "Failed", "Crashed",
                                                       "Cancelled", "TimedOut"};
constexpr std::array<std::string_view, 5> kConsensusStatuses{"InProgress", "Reached", "Disagreement", "Deadlock",
                                                             "Timeout"};
constexpr std::array<std::string_view, 9> kDeliberationStates{
    "Created", "AnalyzingDomains", "SelectingExperts",      "Deliberating", "CheckingConsensus",
    "Ready",   "AwaitingClarification", "Failed", "Completed"};
constexpr std::array<std::string_view, 4> kPolicyKinds{"Frozen", "Protected", "ApprovalRequired", "BlastCap"};
constexpr std::array<std::string_view, 4> kPlanStatuses{"Pending", "InProgress", "Completed", "Failed"};
constexpr std::array<std::string_view, 6> kSubPlanStatuses{"Pending",   "InProgress", "Dispatched",
                                                           "Completed", "Merged",     "Failed"};
constexpr std::array<std::string_view, 3> kConflictSeverities{"Low", "Med", "High"};
constexpr std::array<std::string_view, 23> kLanguages{
    "Python", "JavaScript", "TypeScript", "Tsx",   "Rust",  "Go",     "Php",   "CSharp",
    "Java",   "C",          "Cpp",        "Ruby",  "Bash",  "Haskell", "Julia", "Elixir",
    "Swift",  "Lua",        "Dart",       "Scala", "Zig",   "Astro",  "Unknown"};

// The tables must cover every member: the last member indexes the last name.
static_assert(static_cast<size_t>(CorvelleState::RolledBack) + 1 == kCorvelleStates.size());
static_assert(static_cast<size_t>(TaskPriority::Critical) + 1 == kTaskPriorities.size());
static_assert(static_cast<size_t>(TaskState::TimedOut) + 1 == kTaskStates.size());
static_assert(static_cast<size_t>(ConsensusStatus::Timeout) + 1 == kConsensusStatuses.size());
static_assert(static_cast<size_t>(DeliberationState::Completed) + 1 == kDeliberationStates.size());
static_assert(static_cast<size_t>(PolicyKind::BlastCap) + 1 == kPolicyKinds.size());
static_assert(static_cast<size_t>(PlanStatus::Failed) + 1 == kPlanStatuses.size());
static_assert(static_cast<size_t>(SubPlanStatus::Failed) + 1 == kSubPlanStatuses.size());
static_assert(static_cast<size_t>(ConflictSeverity::High) + 1 == kConflictSeverities.size());
static_assert(static_cast<size_t>(Language::Unknown) + 1 == kLanguages.size());

}  // namespace

std::string_view to_string(CorvelleState value) { return lookup(kCorvelleStates, value); }
std::string_view to_string(TaskPriority value) { return lookup(kTaskPriorities, value); }
std::string_view to_string(TaskState value) { return lookup(kTaskStates, value); }
std::string_view to_string(ConsensusStatus value) { return lookup(kConsensusStatuses, value); }
std::string_view to_string(DeliberationState value) { return lookup(kDeliberationStates, value); }
std::string_view to_string(PolicyKind value) { return lookup(kPolicyKinds, value); }
std::string_view to_string(PlanStatus value) { return lookup(kPlanStatuses, value); }
std::string_view to_string(SubPlanStatus value) { return lookup(kSubPlanStatuses, value); }
std::string_view to_string(ConflictSeverity value) { return lookup(kConflictSeverities, value); }
std::string_view to_string(Language value) { return lookup(kLanguages, value); }

}  // namespace cvn
