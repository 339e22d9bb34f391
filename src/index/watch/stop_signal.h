// A stop request shared by the watch loop's long-running threads (idle
// work, embedding queue, cache flush): their sleeps end early once a stop
// is requested, so `cvn watch` and the tests can end a loop promptly.
//
// Threads: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace watcher {

class StopSignal {
 public:
  void request_stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

  bool stop_requested() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }

  // Sleeps for `duration`; false when a stop ended (or preceded) the sleep.
  bool sleep_for(std::chrono::steady_clock::duration duration) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration, [&] { return stopped_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

}  // namespace watcher
