// The orchestrator's health monitor. The `Observer` holds the plausible
// state changes, a few thresholds and three short histories (recent
// failures, recent claims per task, progress samples per task); a report
// turns a snapshot of the task table into broken invariants, a failure
// cascade, livelock alerts and zombie tasks. A report only reads.
//
// Ages are saturating: a time that lies after the clock's reading (the
// clock stepped back) is 0 ms old, so it is recent, never "stale".
//
// Thread-safety: each history sits behind its own reader-writer lock; a
// report takes one at a time, in read mode, in the order failures, claims,
// progress. The snapshot belongs to the caller.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "agent/clock.h"
#include "agent/scheduler.h"
#include "agent/task.h"

namespace agent {

struct FailureRecord {
  std::string task_id;
  std::string error;
  std::vector<std::string> dependencies;
  std::uint64_t failed_at = 0;
};

struct ClaimRecord {
  std::string agent_id;
  std::uint64_t claimed_at = 0;
};

namespace violation {
struct OrphanedInProgress {
  std::string task_id;
};
struct MissingClaimToken {
  std::string task_id;
};
struct CompletedWithoutResult {
  std::string task_id;
};
struct PhantomDependency {
  std::string task_id, depends_on;
};
struct CircularDependency {
  std::vector<std::string> cycle;
};
struct StalePending {
  std::string task_id;
  std::uint64_t pending_since = 0;
};
struct InvalidTransition {
  std::string task_id, from, to;  // upper-case state names
};
}  // namespace violation

using InvariantViolation =
    std::variant<violation::OrphanedInProgress, violation::MissingClaimToken, violation::CompletedWithoutResult,
                 violation::PhantomDependency, violation::CircularDependency, violation::StalePending,
                 violation::InvalidTransition>;

struct CascadeAlert {
  std::vector<std::string> affected_tasks;
  std::string common_error;
  std::optional<std::string> suspected_root_cause;
  double failure_rate = 0;  // failures per second
  std::uint64_t detected_at = 0;
};

enum class LivelockPattern { RetryLoop, OwnershipBounce };

struct LivelockAlert {
  std::string task_id;
  std::uint64_t claim_count = 0;
  std::uint64_t unique_agents = 0;
  LivelockPattern pattern = LivelockPattern::RetryLoop;
  std::uint64_t detected_at = 0;
};

struct ObservabilityReport {
  std::vector<InvariantViolation> invariant_violations;
  std::optional<CascadeAlert> cascade_alert;
  std::vector<LivelockAlert> livelock_alerts;
  std::vector<std::string> zombie_tasks;
  std::uint64_t checked_at = 0;

  bool empty() const {
    return invariant_violations.empty() && !cascade_alert && livelock_alerts.empty() && zombie_tasks.empty();
  }
};

// `ObservabilityReport { invariant_violations: [...], cascade_alert: None,
// livelock_alerts: [], zombie_tasks: [], checked_at: 1700000000000 }`
std::string debug_text(const ObservabilityReport& report);
std::string debug_text(const InvariantViolation& violation);

class Observer {
 public:
  explicit Observer(const Clock& clock = system_clock());

  TransitionRules valid_transitions;
  std::uint64_t stale_pending_ms = 3'600'000;
  std::uint64_t failure_window_ms = 60'000;
  std::uint64_t cascade_threshold = 10;
  std::uint64_t claim_window_ms = 300'000;
  std::uint64_t livelock_threshold = 5;
  std::uint64_t zombie_samples = 5;

  // Nothing records into the histories yet; these keep each queue bounded
  // (oldest dropped first) for whoever does.
  void record_failure(FailureRecord record);
  void record_claim(const std::string& task_id, ClaimRecord record);
  void record_progress(const std::string& task_id, std::string sample);

  const Clock& clock() const { return *clock_; }

 private:
  friend ObservabilityReport observability_report(const Observer& observer, const TaskTable& tasks);

  const Clock* clock_;
  mutable std::shared_mutex failures_lock_;
  std::deque<FailureRecord> failures_;
  mutable std::shared_mutex claims_lock_;
  std::unordered_map<std::string, std::deque<ClaimRecord>> claims_;
  mutable std::shared_mutex progress_lock_;
  std::unordered_map<std::string, std::deque<std::string>> progress_;
};

ObservabilityReport observability_report(const Observer& observer, const TaskTable& tasks);

}  // namespace agent
