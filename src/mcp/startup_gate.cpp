// The start-up gate; see startup_gate.h.
#include "mcp/startup_gate.h"

namespace mcp {

void StartupGate::close(std::shared_ptr<const indexing::IndexProgress> progress, bool stored_graph) {
  std::lock_guard lock(mutex_);
  open_ = false;
  closed_at_ = Clock::now();
  progress_ = std::move(progress);
  stored_graph_ = stored_graph;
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

bool StartupGate::serves_stored_graph() const {
  std::lock_guard lock(mutex_);
  return !open_ && stored_graph_;
}

StartupGate::Clock::time_point StartupGate::closed_at() const {
  std::lock_guard lock(mutex_);
  return closed_at_;
}

std::optional<indexing::IndexProgress::Reading> StartupGate::progress() const {
  std::lock_guard lock(mutex_);
  if (open_) return std::nullopt;
  return progress_ ? progress_->read() : indexing::IndexProgress::Reading{};
}

}  // namespace mcp
