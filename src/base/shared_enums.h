// Field-less enumerations that several subsystems show to users and agents,
// with one display text per member. The display text is the member's name
// exactly as declared ("InProgress", "Med", "Tsx"): no spaces, no case
// change. Serialized forms in files and JSON are the record readers' and
// writers' business and may differ. Callers that need another form (upper
// case with spaces, say) transform the display text themselves.
//
// Members are in display order and numbered from 0; code may rely on that.
// Every enumeration here is formattable: fmt::format("{}", TaskState::Ready)
// gives "Ready". A value outside the declared members shows as "".
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace cvn {

// State of a feature book.
enum class CorvelleState : uint8_t { Present, RolledBack };

// Priority of an orchestrator task.
enum class TaskPriority : uint8_t { Low, Normal, High, Critical };

// State of an orchestrator task.
enum class TaskState : uint8_t {
  Created, Pending, Ready, Claimed, InProgress, Completed, Failed, Crashed, Cancelled, TimedOut
};

// State of the consensus of a deliberation.
enum class ConsensusStatus : uint8_t { InProgress, Reached, Disagreement, Deadlock, Timeout };

// State of a deliberation session.
enum class DeliberationState : uint8_t {
  Created, AnalyzingDomains, SelectingExperts, Deliberating, CheckingConsensus, Ready, AwaitingClarification,
  Failed, Completed
};

// Kind of a repository policy rule.
enum class PolicyKind : uint8_t { Frozen, Protected, ApprovalRequired, BlastCap };

// State of a plan.
enum class PlanStatus : uint8_t { Pending, InProgress, Completed, Failed };

// State of a sub-plan.
enum class SubPlanStatus : uint8_t { Pending, InProgress, Dispatched, Completed, Merged, Failed };

// Severity of a semantic merge conflict ("Med", not "Medium").
enum class ConflictSeverity : uint8_t { Low, Med, High };

// Source language of a file; Tsx is its own language, Unknown comes last.
enum class Language : uint8_t {
  Python, JavaScript, TypeScript, Tsx, Rust, Go, Php, CSharp, Java, C, Cpp, Ruby, Bash, Haskell, Julia, Elixir,
  Swift, Lua, Dart, Scala, Zig, Astro, Unknown
};

std::string_view to_string(CorvelleState value);
std::string_view to_string(TaskPriority value);
std::string_view to_string(TaskState value);
std::string_view to_string(ConsensusStatus value);
std::string_view to_string(DeliberationState value);
std::string_view to_string(PolicyKind value);
std::string_view to_string(PlanStatus value);
std::string_view to_string(SubPlanStatus value);
std::string_view to_string(ConflictSeverity value);
std::string_view to_string(Language value);

// The enumerations above: the ones that have a display text.
template <typename T>
concept SharedEnum = std::is_enum_v<T> && requires(T value) {
  { cvn::to_string(value) } -> std::same_as<std::string_view>;
};

}  // namespace cvn

template <cvn::SharedEnum T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(T value, FormatContext& context) const {
    return fmt::formatter<std::string_view>::format(cvn::to_string(value), context);
  }
};
