// The activity signal of a standard-input session: the monotonic time at
// which the latest request task started. Its only reader is the idle
// watchdog. Publishing never blocks; only the latest value is kept.
#pragma once

#include <atomic>
#include <chrono>

namespace mcp {

class ActivitySignal {
 public:
  using Clock = std::chrono::steady_clock;

  ActivitySignal() { publish(); }
  void publish() { ticks_.store(Clock::now().time_since_epoch().count(), std::memory_order_release); }
  Clock::time_point latest() const {
    return Clock::time_point(Clock::duration(ticks_.load(std::memory_order_acquire)));
  }

 private:
  std::atomic<Clock::rep> ticks_{0};
};

}  // namespace mcp
