/*
 * Serialises access to one engine through Guard, and prunes it from an optional background thread.
 * The engine's mutex and the stop mutex are separate, so waiting for the next pass never blocks
 * engine users.
 */
#include "agent/shared_deliberation_engine.h"

#include <exception>

namespace agent {

SharedDeliberationEngine::SharedDeliberationEngine(const Clock& clock) : engine_(clock) {}

SharedDeliberationEngine::~SharedDeliberationEngine() {
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  // Wakes the sweep early so the join need not sit out the interval; a pass already running
  // finishes first.
  stop_signal_.notify_all();
  if (sweep_thread_.joinable()) sweep_thread_.join();
}

// The count is stored because a guard may be created during unwinding. If it starts at 1 and ends
// at 1, nothing escaped its own scope.
SharedDeliberationEngine::Guard::Guard(SharedDeliberationEngine& owner)
    : owner_(owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

SharedDeliberationEngine::Guard::~Guard() {
  // The flag is set before lock_ is released, so the next holder already sees it.
  if (std::uncaught_exceptions() > exceptions_at_entry_) owner_.poisoned_.store(true);
}

void SharedDeliberationEngine::start_sweep(SweepSettings settings) {
  std::lock_guard lock(stop_mutex_);
  if (sweep_thread_.joinable() || stopping_) return;
  settings_ = settings;
  sweep_thread_ = std::thread([this] { sweep_loop(); });
}

SweepSettings SharedDeliberationEngine::sweep_settings() const {
  std::lock_guard lock(stop_mutex_);
  return settings_;
}

bool SharedDeliberationEngine::sweep_once() {
  // Read before the engine is locked, so the two mutexes are never held together here.
  const std::uint64_t max_age_ms = sweep_settings().max_age_ms;
  Guard guard(*this);
  if (guard.poisoned()) return false;
  guard.engine().cleanup_expired(max_age_ms);
  passes_.fetch_add(1);
  return true;
}

void SharedDeliberationEngine::sweep_loop() {
  std::unique_lock lock(stop_mutex_);
  for (;;) {
    if (stop_signal_.wait_for(lock, settings_.interval, [this] { return stopping_; })) return;
    // sweep_once locks stop_mutex_ to read the settings, and a std::mutex cannot be locked twice
    // by one thread.
    lock.unlock();
    sweep_once();
    lock.lock();
  }
}

}  // namespace agent
