// The count of file jobs in flight; see jobs_in_flight.h.
#include "index/watch/jobs_in_flight.h"

namespace watcher {

void JobsInFlight::finished() {
  // Stored before the count drops, so a thread that reads zero also sees this time and cannot
  // report a pause measured from an older finish.
  last_finished_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_release);
  jobs_.down();
  if (count() != 0) return;
  std::lock_guard lock(calls_mutex_);
  // Run with the mutex held, so once forget_call returns, its wake is not running and won't run
  // again.
  for (const auto& [number, wake] : calls_when_none_) wake();
}

std::chrono::steady_clock::duration JobsInFlight::quiet_left(std::chrono::steady_clock::duration quiet) const {
  using std::chrono::steady_clock;
  // (Never zero while a job is in flight: a caller sleeps before it looks again.)
  if (count() != 0) return std::max<steady_clock::duration>(quiet, std::chrono::milliseconds(1));
  const auto last = std::max(last_queued_.load(std::memory_order_acquire), last_finished_.load(std::memory_order_acquire));
  // The marker is the type's minimum, and subtracting it from the clock's count would overflow.
  if (last == kNeverQueued) return steady_clock::duration::zero();
  const auto since = steady_clock::duration(steady_clock::now().time_since_epoch().count() - last);
  // With quiet 500 ms and the last event 200 ms ago, 300 ms remain; 700 ms ago gives -200, raised
  // to zero.
  return std::max(steady_clock::duration::zero(), quiet - since);
}

std::uint64_t JobsInFlight::call_when_none(std::function<void()> wake) {
  std::lock_guard lock(calls_mutex_);
  calls_when_none_.emplace(next_call_, std::move(wake));
  return next_call_++;
}

void JobsInFlight::forget_call(std::uint64_t number) {
  std::lock_guard lock(calls_mutex_);
  calls_when_none_.erase(number);
}

void JobsInFlight::WaitableCount::up() {
  // down() loads and stores in two steps; without this lock, an increment between them would be
  // overwritten.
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
