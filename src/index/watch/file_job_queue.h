// The job queue of one file worker, which holds at most one job per path:
// an event of a path that still has a job queued is merged into that job
// (merged_file_event), which keeps its place in the queue.
//
// A worker far behind (thousands of events queued by a checkout, a
// generator, a build writing its output) took every event of a file in
// turn: the close of its first write was taken while a later rewrite of
// the file was under way, and the file was read mid-write (a short text,
// its functions gone and every link into them with it), then read again
// at each later event. Merged, the job says what the newest event says:
// a file still being written waits for its writer, a closed one is read
// once, whatever came before.
//
// Otherwise as BlockingQueue (blocking_queue.h): closing wakes every
// receiver, a nudge wakes a timed receive without a value, a send after
// closing fails.
//
// Threads: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "index/watch/file_event.h"

namespace watcher {

// One job for two events of a path, `newer` sent after `older`: the newer
// event decides what is done (the file is taken in as it is by then in any
// case), but a removal seen on disk before a write still under way begins
// the wait for the path to settle again, as the two taken one by one did.
// The older event's trace stamps stay: the edit waited from then.
inline FileEvent merged_file_event(const FileEvent& older, FileEvent newer) {
  if (newer.still_writing && older.unlinked) newer.unlinked = true;
  newer.noticed = older.noticed;
  newer.dispatched = older.dispatched;
  return newer;
}

class FileJobQueue {
 public:
  // False when the queue was closed: the event is dropped. `merged`, when
  // given, is told whether the event joined a job already queued.
  bool send(FileEvent event, bool* merged = nullptr) {
    bool joined = false;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      if (auto queued = pending_.find(event.path); queued != pending_.end()) {
        queued->second = merged_file_event(queued->second, std::move(event));
        joined = true;
      } else {
        order_.push_back(event.path);
        std::string path = event.path;
        pending_.emplace(std::move(path), std::move(event));
      }
    }
    if (merged != nullptr) *merged = joined;
    if (!joined) ready_.notify_one();
    return true;
  }

  // The next job; nothing once the queue is closed and empty.
  std::optional<FileEvent> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !order_.empty(); });
    return take(lock);
  }

  // As `receive`, but gives up after `timeout` or at a nudge.
  std::optional<FileEvent> receive_for(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return closed_ || nudged_ || !order_.empty(); });
    return take(lock);
  }

  // The job queued for `path`, taken out of its turn; nothing when none is.
  std::optional<FileEvent> take_queued(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto queued = pending_.find(path);
    if (queued == pending_.end()) return std::nullopt;
    FileEvent event = std::move(queued->second);
    pending_.erase(queued);
    std::erase(order_, path);
    return event;
  }

  void nudge() {
    {
      std::lock_guard lock(mutex_);
      nudged_ = true;
    }
    ready_.notify_all();
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  bool empty() const {
    std::lock_guard lock(mutex_);
    return order_.empty();
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

 private:
  std::optional<FileEvent> take(std::unique_lock<std::mutex>&) {
    nudged_ = false;
    if (order_.empty()) return std::nullopt;
    auto queued = pending_.find(order_.front());
    order_.pop_front();
    FileEvent event = std::move(queued->second);
    pending_.erase(queued);
    return event;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  // The paths in the order their jobs were first queued, each once.
  std::deque<std::string> order_;
  std::unordered_map<std::string, FileEvent> pending_;
  bool closed_ = false;
  bool nudged_ = false;
};

using JobQueue = FileJobQueue;

}  // namespace watcher
