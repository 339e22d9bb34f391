// The deliberation engine a long-lived server keeps for its whole life:
// the engine behind one mutex that every deliberation tool call and the
// periodic sweep take, and the sweep itself, which forgets finished
// sessions an hour after their last change.
//
// Poisoning: a holder that leaves its guard by an exception may have left
// the engine half-changed, so the lock is then marked poisoned and the
// sweep skips its passes; callers decide for themselves (`poisoned()`).
//
// Thread-safety: everything here may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "agent/deliberation_engine.h"

namespace agent {

struct SweepSettings {
  std::chrono::milliseconds interval{std::chrono::seconds(300)};  // the first pass after one interval
  std::uint64_t max_age_ms = 3'600'000;
};

class SharedDeliberationEngine {
 public:
  explicit SharedDeliberationEngine(const Clock& clock = system_clock());
  ~SharedDeliberationEngine();  // stops the sweep
  SharedDeliberationEngine(const SharedDeliberationEngine&) = delete;
  SharedDeliberationEngine& operator=(const SharedDeliberationEngine&) = delete;

  // Exclusive access for as long as it lives.
  class Guard {
   public:
    explicit Guard(SharedDeliberationEngine& owner);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    DeliberationEngine& engine() { return owner_.engine_; }
    DeliberationEngine* operator->() { return &owner_.engine_; }
    // True when an earlier holder left by an exception.
    bool poisoned() const { return owner_.poisoned_.load(); }

   private:
    SharedDeliberationEngine& owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  Guard lock() { return Guard(*this); }
  bool poisoned() const { return poisoned_.load(); }

  // Starts the sweep thread (once; later calls change nothing).
  void start_sweep(SweepSettings settings = {});
  bool sweeping() const { return sweep_thread_.joinable(); }
  SweepSettings sweep_settings() const;
  // Passes run so far, skipped ones excluded.
  std::uint64_t sweep_passes() const { return passes_.load(); }

  // One pass: prunes under the lock unless it is poisoned; true when it ran.
  bool sweep_once();

 private:
  void sweep_loop();

  std::mutex mutex_;
  DeliberationEngine engine_;
  std::atomic<bool> poisoned_{false};

  SweepSettings settings_;
  mutable std::mutex stop_mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> passes_{0};
  std::thread sweep_thread_;
};

}  // namespace agent
