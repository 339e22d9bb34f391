/*
 * Builds a health report in stages: rules checked task by task, a search for dependency cycles
 * across the whole table, then the failure, claim and progress histories; the rest renders reports
 * as text. The history stages read the observer's own queues and not the table, so they can name
 * tasks the table does not hold. Recording takes a queue's lock exclusively, reporting takes it
 * shared. Stages read the clock separately, so detected_at can be a little earlier than
 * checked_at.
 */
#include "agent/observability.h"

#include <mutex>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "base/text.h"

namespace agent {
namespace {

// The caps limit how many entries are kept, not their age; the time windows are applied when a
// report is made.
constexpr size_t kFailureHistory = 10000;
// Also the ceiling for two settings: with livelock_threshold or zombie_samples above 100, a task
// can never gather enough entries to be reported.
constexpr size_t kPerTaskHistory = 100;

template <typename T>
void push_bounded(std::deque<T>& queue, T value, size_t limit) {
  queue.push_back(std::move(value));
  while (queue.size() > limit) queue.pop_front();
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string text = "[";
  for (size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + base::debug_quoted(items[i]);
  return text + "]";
}

// The shortest text that reads back as the value, with ".0" on whole numbers.
std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  // The "n" catches inf and nan, and the "e" catches exponents: 2 becomes "2.0", while 1e+20 and
  // nan stay as they are.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string debug_text(const CascadeAlert& alert) {
  return fmt::format(
      "CascadeAlert {{ affected_tasks: {}, common_error: {}, suspected_root_cause: {}, failure_rate: {}, "
      "detected_at: {} }}",
      quoted_list(alert.affected_tasks), base::debug_quoted(alert.common_error),
      alert.suspected_root_cause ? "Some(" + base::debug_quoted(*alert.suspected_root_cause) + ")" : "None",
      float_text(alert.failure_rate), alert.detected_at);
}

std::string debug_text(const LivelockAlert& alert) {
  return fmt::format(
      "LivelockAlert {{ task_id: {}, claim_count: {}, unique_agents: {}, pattern: {}, detected_at: {} }}",
      base::debug_quoted(alert.task_id), alert.claim_count, alert.unique_agents,
      alert.pattern == LivelockPattern::RetryLoop ? "RetryLoop" : "OwnershipBounce", alert.detected_at);
}

// Depth-first search over dependencies from `start`, without recursion (a
// long chain of tasks must not exhaust the stack). True when a dependency
// leads back into the current path; `path` then runs from `start` down to
// the task whose dependency closed the cycle.
bool finds_cycle(const TaskTable& tasks, const std::string& start, std::unordered_set<std::string>& visited,
                 std::unordered_set<std::string>& in_progress, std::vector<std::string>& path) {
  // One task on the current path, with the index of the dependency to look at next, so the search
  // resumes where it left off once a deeper task is finished.
  struct Frame {
    std::string node;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  // visited keeps a task for good, in_progress only while it is on the current path. The stack,
  // path and in_progress grow and shrink together.
  auto enter = [&](const std::string& node) {
    visited.insert(node);
    in_progress.insert(node);
    path.push_back(node);
    stack.push_back({node, 0});
  };
  enter(start);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // A dependency missing from the table is treated as a task without dependencies; the report
    // names it separately as a PhantomDependency.
    auto task = tasks.find(frame.node);
    if (task != tasks.end() && frame.next < task->second.depends_on.size()) {
      // Copied, and the index advanced, before enter runs: its push_back may move the stack's
      // storage and leave frame dangling.
      std::string dependency = task->second.depends_on[frame.next++].task_id;
      // With A on B and B on A, the second look at A finds it in progress, and path is [A, B].
      // With A on B and C, and C on B, the second look at B finds it visited but finished, so a
      // shared dependency is not taken for a cycle.
      if (!visited.contains(dependency))
        enter(dependency);
      else if (in_progress.contains(dependency))
        return true;
      continue;
    }
    // Uses frame, so it has to run before the stack is popped.
    in_progress.erase(frame.node);
    path.pop_back();
    stack.pop_back();
  }
  return false;
}

// Needs a non-empty list, since it starts from front(). On a tie the value that reached the top
// count first wins: a, b, b, a gives b.
template <typename Key>
Key most_frequent(const std::vector<Key>& values) {
  std::map<Key, size_t> counts;
  Key best = values.front();
  size_t best_count = 0;
  for (const auto& value : values) {
    size_t count = ++counts[value];
    if (count > best_count) {
      best = value;
      best_count = count;
    }
  }
  return best;
}

}  // namespace

std::string debug_text(const InvariantViolation& any) {
  using namespace violation;
  // The chain has no fallback return, so a new alternative in the variant needs its own branch
  // here.
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, OrphanedInProgress>)
          return "OrphanedInProgress { task_id: " + base::debug_quoted(v.task_id) + " }";
        if constexpr (std::is_same_v<V, MissingClaimToken>)
          return "MissingClaimToken { task_id: " + base::debug_quoted(v.task_id) + " }";
        if constexpr (std::is_same_v<V, CompletedWithoutResult>)
          return "CompletedWithoutResult { task_id: " + base::debug_quoted(v.task_id) + " }";
        if constexpr (std::is_same_v<V, PhantomDependency>)
          return "PhantomDependency { task_id: " + base::debug_quoted(v.task_id) +
                 ", depends_on: " + base::debug_quoted(v.depends_on) + " }";
        if constexpr (std::is_same_v<V, CircularDependency>) return "CircularDependency { cycle: " + quoted_list(v.cycle) + " }";
        if constexpr (std::is_same_v<V, StalePending>)
          return fmt::format("StalePending {{ task_id: {}, pending_since: {} }}", base::debug_quoted(v.task_id),
                             v.pending_since);
        if constexpr (std::is_same_v<V, InvalidTransition>)
          return "InvalidTransition { task_id: " + base::debug_quoted(v.task_id) + ", from: " +
                 base::debug_quoted(v.from) + ", to: " + base::debug_quoted(v.to) + " }";
      },
      any);
}

std::string debug_text(const ObservabilityReport& report) {
  std::string violations = "[";
  for (size_t i = 0; i < report.invariant_violations.size(); ++i)
    violations += (i ? ", " : "") + debug_text(report.invariant_violations[i]);
  violations += "]";
  std::string livelocks = "[";
  for (size_t i = 0; i < report.livelock_alerts.size(); ++i)
    livelocks += (i ? ", " : "") + debug_text(report.livelock_alerts[i]);
  livelocks += "]";
  return fmt::format(
      "ObservabilityReport {{ invariant_violations: {}, cascade_alert: {}, livelock_alerts: {}, zombie_tasks: {}, "
      "checked_at: {} }}",
      violations, report.cascade_alert ? "Some(" + debug_text(*report.cascade_alert) + ")" : "None", livelocks,
      quoted_list(report.zombie_tasks), report.checked_at);
}

// Keeps a pointer to the clock, which therefore has to outlive the observer.
Observer::Observer(const Clock& clock) : valid_transitions(transition_rules()), clock_(&clock) {}

void Observer::record_failure(FailureRecord record) {
  std::unique_lock lock(failures_lock_);
  push_bounded(failures_, std::move(record), kFailureHistory);
}

void Observer::record_claim(const std::string& task_id, ClaimRecord record) {
  std::unique_lock lock(claims_lock_);
  // The subscript creates the task's queue on its first claim, which changes the map itself, so a
  // shared lock would not be enough.
  push_bounded(claims_[task_id], std::move(record), kPerTaskHistory);
}

void Observer::record_progress(const std::string& task_id, std::string sample) {
  std::unique_lock lock(progress_lock_);
  push_bounded(progress_[task_id], std::move(sample), kPerTaskHistory);
}

ObservabilityReport observability_report(const Observer& observer, const TaskTable& tasks) {
  using namespace violation;
  ObservabilityReport report;
  const Clock& clock = observer.clock();

  for (const auto& [key, task] : tasks) {
    const TaskState state = task.state();
    // The three states exclude each other, so a task can break at most one of these rules; the
    // checks that follow are independent and can add more.
    if (state == TaskState::Claimed && !task.fsm.claim_token)
      report.invariant_violations.push_back(MissingClaimToken{task.id});
    else if (state == TaskState::Completed && !task.outcome)
      report.invariant_violations.push_back(CompletedWithoutResult{task.id});
    else if (state == TaskState::InProgress && !task.fsm.agent_id)
      report.invariant_violations.push_back(OrphanedInProgress{task.id});
    for (const auto& dependency : task.depends_on)
      if (!tasks.contains(dependency.task_id))
        report.invariant_violations.push_back(PhantomDependency{task.id, dependency.task_id});
    // Age runs from the task's creation. With the default of one hour, a task exactly 3,600,000 ms
    // old is not yet stale.
    if (state == TaskState::Pending && elapsed_ms(clock.now_ms(), task.created_at_ms) > observer.stale_pending_ms)
      report.invariant_violations.push_back(StalePending{task.id, task.created_at_ms});
    const auto& history = task.fsm.history;
    // Compares the states two neighbouring records ended in, so a history with a single record has
    // nothing to check. A from state without a row in the rules is skipped, not reported.
    for (size_t k = 1; k < history.size(); ++k) {
      std::string from(upper_name(history[k - 1].to)), to(upper_name(history[k].to));
      auto row = observer.valid_transitions.find(from);
      if (row != observer.valid_transitions.end() && !row->second.contains(to))
        report.invariant_violations.push_back(InvalidTransition{task.id, from, to});
    }
  }

  // Both sets are shared by all the searches: a task is entered at most once over the whole table,
  // and a cycle already found is not reported again from another of its tasks.
  std::unordered_set<std::string> visited, in_progress;
  for (const auto& [id, task] : tasks) {
    if (visited.contains(id)) continue;
    std::vector<std::string> path;
    if (finds_cycle(tasks, id, visited, in_progress, path)) {
      report.invariant_violations.push_back(CircularDependency{path});
      // The abandoned search's tasks are no longer on any path: left marked,
      // a later task merely depending on one would be reported as a cycle.
      in_progress.clear();
    }
  }

  {
    const std::uint64_t now = clock.now_ms();
    std::shared_lock lock(observer.failures_lock_);
    // Points into failures_, so it may be used only while the shared lock above is held.
    std::vector<const FailureRecord*> kept;
    for (const auto& record : observer.failures_)
      if (elapsed_ms(now, record.failed_at) <= observer.failure_window_ms) kept.push_back(&record);
    // The empty check matters when the threshold is 0: most_frequent must not be given an empty
    // list.
    if (!kept.empty() && kept.size() >= observer.cascade_threshold) {
      CascadeAlert alert;
      std::vector<std::string> errors, dependencies;
      // Adds one entry per failure, so a task that failed twice in the window is listed twice and
      // its error counts twice.
      for (const auto* record : kept) {
        alert.affected_tasks.push_back(record->task_id);
        errors.push_back(record->error);
        dependencies.insert(dependencies.end(), record->dependencies.begin(), record->dependencies.end());
      }
      alert.common_error = most_frequent(errors);
      // The dependency named most often over all kept failures: lists of [db], [db, cache] and
      // [cache, db] point to db, with three mentions against two.
      if (!dependencies.empty()) alert.suspected_root_cause = most_frequent(dependencies);
      // Divides by the whole window, not by the time between the failures: 10 failures in 60,000
      // ms give 10 / 60, about 0.17 per second.
      alert.failure_rate = static_cast<double>(kept.size()) / (static_cast<double>(observer.failure_window_ms) / 1000.0);
      alert.detected_at = now;
      report.cascade_alert = std::move(alert);
    }
  }

  {
    const std::uint64_t now = clock.now_ms();
    std::shared_lock lock(observer.claims_lock_);
    for (const auto& [task_id, claims] : observer.claims_) {
      std::uint64_t count = 0;
      std::set<std::string> agents;
      for (const auto& claim : claims) {
        if (elapsed_ms(now, claim.claimed_at) > observer.claim_window_ms) continue;
        ++count;
        agents.insert(claim.agent_id);
      }
      // The zero check keeps a threshold of 0 from raising alerts for tasks whose claims all lie
      // outside the window, so an alert has at least one agent.
      if (count == 0 || count < observer.livelock_threshold) continue;
      // With the default threshold, five recent claims by one agent are a RetryLoop; the same five
      // spread over two agents are an OwnershipBounce.
      report.livelock_alerts.push_back(LivelockAlert{
          task_id, count, agents.size(), agents.size() == 1 ? LivelockPattern::RetryLoop : LivelockPattern::OwnershipBounce,
          now});
    }
  }

  {
    std::shared_lock lock(observer.progress_lock_);
    const std::uint64_t wanted = observer.zombie_samples;
    for (const auto& [task_id, samples] : observer.progress_) {
      // A setting of 0 turns the check off. The size test keeps the subtraction below from
      // wrapping around.
      if (wanted == 0 || samples.size() < wanted) continue;
      bool same = true;
      // Compares neighbours within the last wanted samples only: with 7 samples and 5 wanted, i
      // runs from 3 to 6 and covers samples 2 to 6. With 1 wanted there is nothing to compare, so
      // a single sample is enough to list the task.
      for (size_t i = samples.size() - wanted + 1; i < samples.size() && same; ++i) same = samples[i] == samples[i - 1];
      if (same) report.zombie_tasks.push_back(task_id);
    }
  }

  report.checked_at = clock.now_ms();
  return report;
}

}  // namespace agent
