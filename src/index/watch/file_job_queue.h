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
// Otherwise a BlockingQueue (blocking_queue.h).
//
// Threads: every member may be called from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "index/watch/blocking_queue.h"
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

// A worker's queued jobs, one per path, in the order each path was first
// queued (see BlockingQueue's `Items`).
class PathJobs {
 public:
  bool put(FileEvent event) {
    if (auto queued = pending_.find(event.path); queued != pending_.end()) {
      queued->second = merged_file_event(queued->second, std::move(event));
      return false;
    }
    order_.push_back(event.path);
    std::string path = event.path;
    pending_.emplace(std::move(path), std::move(event));
    return true;
  }
  FileEvent take_front() {
    auto queued = pending_.find(order_.front());
    order_.pop_front();
    FileEvent event = std::move(queued->second);
    pending_.erase(queued);
    return event;
  }
  // The job queued for `path`, taken out of its turn; nothing when none is.
  std::optional<FileEvent> take(const std::string& path) {
    auto queued = pending_.find(path);
    if (queued == pending_.end()) return std::nullopt;
    FileEvent event = std::move(queued->second);
    pending_.erase(queued);
    std::erase(order_, path);
    return event;
  }
  bool holds(const std::string& path) const { return pending_.contains(path); }
  bool empty() const { return order_.empty(); }
  std::size_t size() const { return order_.size(); }

 private:
  std::deque<std::string> order_;
  std::unordered_map<std::string, FileEvent> pending_;
};

class FileJobQueue : public BlockingQueue<FileEvent, PathJobs> {
 public:
  // The job queued for `path`, taken out of its turn; nothing when none is.
  std::optional<FileEvent> take_queued(const std::string& path) {
    return with_items([&](PathJobs& jobs) { return jobs.take(path); });
  }
  // Whether a job of `path` is queued.
  bool holds_job_of(const std::string& path) {
    return with_items([&](const PathJobs& jobs) { return jobs.holds(path); });
  }
};

using JobQueue = FileJobQueue;

}  // namespace watcher
