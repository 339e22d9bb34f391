// A flag one thread raises and another waits for, with a deadline: how a
// call asks the server's background thread for work it must not do on its
// own path (a call graph built whole, tens of seconds on a large tree).
// Raising it again before the waiter woke asks once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mcp {

class WakeSignal {
 public:
  using Clock = std::chrono::steady_clock;

  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    woken_.notify_all();
  }

  // Waits until the flag is raised or `until` passes; true when it was
  // raised, and lowers it.
  bool wait_until(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    woken_.wait_until(lock, until, [&] { return raised_; });
    const bool was = raised_;
    raised_ = false;
    return was;
  }

  // Whether it is raised now (tests).
  bool raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable woken_;
  bool raised_ = false;
};

}  // namespace mcp
