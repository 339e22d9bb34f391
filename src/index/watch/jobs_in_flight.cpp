// The count of file jobs in flight; see jobs_in_flight.h.
#include "index/watch/jobs_in_flight.h"

namespace watcher {

void JobsInFlight::queued() {
  std::lock_guard lock(mutex_);
  count_.fetch_add(1, std::memory_order_acq_rel);
}

void JobsInFlight::finished() {
  {
    std::lock_guard lock(mutex_);
    const std::size_t now = count_.load(std::memory_order_acquire);
    if (now == 0) return;
    count_.store(now - 1, std::memory_order_release);
    if (now > 1) return;
  }
  none_left_.notify_all();
}

bool JobsInFlight::wait_for_none(std::chrono::steady_clock::duration limit) const {
  if (count() == 0) return true;
  std::unique_lock lock(mutex_);
  return none_left_.wait_for(lock, limit, [&] { return count() == 0; });
}

void JobsInFlight::edit_asks_for_writer() {
  std::lock_guard lock(mutex_);
  asking_.fetch_add(1, std::memory_order_acq_rel);
}

void JobsInFlight::edit_done_with_writer() {
  {
    std::lock_guard lock(mutex_);
    const std::size_t now = asking_.load(std::memory_order_acquire);
    if (now == 0) return;
    asking_.store(now - 1, std::memory_order_release);
    if (now > 1) return;
  }
  none_asking_.notify_all();
}

bool JobsInFlight::wait_until_no_edit_asks(std::chrono::steady_clock::duration limit) const {
  if (!edit_asks()) return true;
  std::unique_lock lock(mutex_);
  return none_asking_.wait_for(lock, limit, [&] { return !edit_asks(); });
}

}  // namespace watcher
