// A call for the structure cache to be saved now, from the file worker
// whose job was the 50th since the last save to the cache flush task,
// which saves it between its periodic saves. A save of a large tree's
// cache lays out and flushes tens of megabytes (69 MB on the Linux
// sources): run on the worker, it held back every later edit routed to
// that worker for as long.
//
// The flush task also rests after each save for a multiple of the time
// the save took (see cache_flush_task.h): a save asked for meanwhile waits
// for the end of the rest.
//
// Threads: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace watcher {

class SaveRequest {
 public:
  void request() {
    {
      std::lock_guard lock(mutex_);
      requested_ = true;
    }
    changed_.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

  // Waits for a request or until `period` is over, and takes the request;
  // false once stopped.
  bool wait_for(std::chrono::steady_clock::duration period) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, period, [&] { return requested_ || stopped_; });
    requested_ = false;
    return !stopped_;
  }

  // Waits until `period` is over whatever is asked meanwhile (a request
  // then waits for the next wait_for); false once stopped.
  bool rest_for(std::chrono::steady_clock::duration period) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, period, [&] { return stopped_; });
    return !stopped_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool requested_ = false;
  bool stopped_ = false;
};

}  // namespace watcher
