// The start-up gate; see startup_gate.h.
#include "mcp/startup_gate.h"

namespace mcp {

void StartupGate::close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

void StartupGate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  changed_.notify_all();
}

bool StartupGate::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool StartupGate::wait_until(Clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  auto opened = [&] { return open_; };
  // A far deadline would overflow the clock's arithmetic inside the wait.
  if (deadline == Clock::time_point::max()) {
    changed_.wait(lock, opened);
    return true;
  }
  return changed_.wait_until(lock, deadline, opened);
}

}  // namespace mcp
