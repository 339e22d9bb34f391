/*
 * Builds guard records from compact settings and keeps them in a map by name, filled with three
 * defaults at construction and open to additions or replacements later.
 */
#include "agent/resilience.h"

#include <mutex>

namespace agent {

DependencyGuard make_guard(const GuardSettings& s) {
  DependencyGuard guard;
  // Fields not set here keep their defaults, such as the 60 s breaker window and the 100 ms base
  // delay.
  guard.breaker_name = guard.limiter_name = guard.retry_name = s.name;
  guard.breaker.open_duration = s.open_duration;
  guard.breaker.failure_threshold = s.failure_threshold;
  guard.breaker.success_threshold = s.success_threshold;
  guard.breaker.half_open_max = s.half_open_max;
  guard.limiter.limit_low = s.limit_low;
  guard.limiter.limit_high = s.limit_high;
  guard.retry.max_attempts = s.max_attempts;
  return guard;
}

ResilienceRegistry::ResilienceRegistry() {
  using std::chrono::seconds;
  // The values follow GuardSettings' field order: open for 30 s, 5 failures, 2 successes, 3
  // half-open calls, limits 100 and 200, 3 attempts.
  register_guard(make_guard({"database", seconds(30), 5, 2, 3, 100, 200, 3}));
  register_guard(make_guard({"external_api", seconds(60), 3, 2, 3, 50, 100, 5}));
  register_guard(make_guard({"file_io", seconds(10), 10, 3, 3, 200, 400, 2}));
}

void ResilienceRegistry::register_guard(DependencyGuard guard) {
  auto shared = std::make_shared<DependencyGuard>(std::move(guard));
  std::unique_lock lock(lock_);
  // A replaced guard lives on for callers that still hold its pointer.
  guards_.insert_or_assign(shared->name(), std::move(shared));
}

std::shared_ptr<DependencyGuard> ResilienceRegistry::find(const std::string& name) const {
  std::shared_lock lock(lock_);
  auto found = guards_.find(name);
  return found == guards_.end() ? nullptr : found->second;
}

size_t ResilienceRegistry::size() const {
  std::shared_lock lock(lock_);
  return guards_.size();
}

}  // namespace agent
