// The count of file jobs in flight; see jobs_in_flight.h.
#include "index/watch/jobs_in_flight.h"

namespace watcher {

void JobsInFlight::WaitableCount::up() {
  std::lock_guard lock(mutex_);
  value_.fetch_add(1, std::memory_order_acq_rel);
}

void JobsInFlight::WaitableCount::down() {
  {
    std::lock_guard lock(mutex_);
    const std::size_t now = value_.load(std::memory_order_acquire);
    if (now == 0) return;
    value_.store(now - 1, std::memory_order_release);
    if (now > 1) return;
  }
  zero_.notify_all();
}

bool JobsInFlight::WaitableCount::wait_for_zero(std::chrono::steady_clock::duration limit) const {
  if (value() == 0) return true;
  std::unique_lock lock(mutex_);
  return zero_.wait_for(lock, limit, [&] { return value() == 0; });
}

}  // namespace watcher
