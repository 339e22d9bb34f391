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
  std::unique_lock lock(mutex_);
  if (ended_.wait_for(lock, limit, [&] { return !running_; })) return true;
  running_for = Clock::now() - began_;
  return false;
}

}  // namespace mcp
