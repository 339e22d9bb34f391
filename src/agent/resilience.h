// One resilience record per kind of outside dependency the orchestrator's
// work touches (the database, outside services, the file system), made
// when the orchestrator is built. The records hold a circuit breaker's, a
// rate limiter's and a retry policy's settings and counters; no call passes
// through a guard yet, so nothing here opens a breaker or refuses a call.
//
// Thread-safety: the registry's map sits behind a reader-writer lock;
// guards are shared, so a caller may keep one after looking it up.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace agent {

struct DependencyGuard {
  std::string breaker_name, limiter_name, retry_name;  // all the dependency's name

  struct Breaker {
    std::chrono::milliseconds open_duration{0};
    std::chrono::milliseconds window{std::chrono::seconds(60)};
    std::uint32_t failure_threshold = 0, success_threshold = 0, half_open_max = 0;
    std::uint32_t failures = 0, successes = 0, half_open_calls = 0;
    std::optional<std::chrono::steady_clock::time_point> opened_at, last_failure_at;
  } breaker;

  struct Limiter {
    std::uint64_t limit_low = 0, limit_high = 0;
    std::uint64_t in_flight = 0;
    std::vector<std::uint64_t> recent, rejected;
  } limiter;

  struct Retry {
    std::uint64_t base_delay_ms = 100;
    std::uint64_t max_delay_ms = 30000;
    double backoff_factor = 2.0;
    bool jitter = true;
    std::uint32_t max_attempts = 0;
    std::uint32_t attempts = 0;
  } retry;

  const std::string& name() const { return breaker_name; }
};

struct GuardSettings {
  std::string name;
  std::chrono::milliseconds open_duration;
  std::uint32_t failure_threshold, success_threshold, half_open_max;
  std::uint64_t limit_low, limit_high;
  std::uint32_t max_attempts;
};
DependencyGuard make_guard(const GuardSettings& settings);

class ResilienceRegistry {
 public:
  // Registers "database", "external_api" and "file_io", in that order.
  ResilienceRegistry();

  // Stores the guard under its name, replacing one stored there.
  void register_guard(DependencyGuard guard);
  std::shared_ptr<DependencyGuard> find(const std::string& name) const;
  size_t size() const;

 private:
  mutable std::shared_mutex lock_;
  std::unordered_map<std::string, std::shared_ptr<DependencyGuard>> guards_;
};

}  // namespace agent
