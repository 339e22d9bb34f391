// The read ahead's build of the navigation copies; see copies_build.h.
#include "mcp/copies_build.h"

namespace mcp {

void CopiesBuild::begin() {
  std::lock_guard lock(mutex_);
  running_ = true;
  began_ = Clock::now();
}

void CopiesBuild::end() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  ended_.notify_all();
}

bool CopiesBuild::wait_done(std::chrono::milliseconds limit, Clock::duration& running_for) {
  return wait_until_ready(limit, [] { return false; }, running_for);
}

bool CopiesBuild::wait_until_ready(std::chrono::milliseconds limit, const std::function<bool()>& ready,
                                   Clock::duration& running_for) {
  const Clock::time_point deadline = Clock::now() + limit;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!running_) return true;
    // `ready` reads the copies under their own locks: asked with this one
    // let go, and asked again whenever a copy lands after it was asked.
    const std::uint64_t seen = placed_;
    lock.unlock();
    if (ready()) return true;
    lock.lock();
    ++waiting_;
    const bool woken = ended_.wait_until(lock, deadline, [&] { return !running_ || placed_ != seen; });
    --waiting_;
    if (!woken) {
      running_for = Clock::now() - began_;
      return false;
    }
  }
}

void CopiesBuild::copy_in_place() {
  {
    std::lock_guard lock(mutex_);
    ++placed_;
  }
  ended_.notify_all();
}

std::size_t CopiesBuild::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace mcp
