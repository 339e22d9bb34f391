// Where the watch loop's file events go: each straight into the job queue
// of the worker its path belongs to, on the thread that sends it (the
// event handler's, the first pass's), always the same worker for the same
// path, so the events of one file apply in the order their sends returned
// while different files are processed in parallel. An event of a path
// whose job is still queued joins that job (file_job_queue.h).
//
// (A dispatcher thread once stood between the two. That was one more
// thread to wake for every edit, and where the machine has more runnable
// work than processors each wake-up waits for one: on the Linux tree,
// beside 25 busy loops, the edit's wait for that thread alone reached
// 20 ms at the p99 of a run.)
//
// While a gate is paused (a bulk index of the project runs), a path is
// only recorded there. Each job queued counts in the loop's jobs in flight
// until its worker has finished it or a closed queue dropped it.
//
// Threads: every member may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "index/watch/file_event.h"
#include "index/watch/file_job_queue.h"
#include "index/watch/jobs_in_flight.h"

namespace watcher {

// Held by a caller that runs a bulk index of the project meanwhile: while
// `paused` is set, the router only records the paths of the events sent;
// the caller replays or indexes them afterwards.
struct BulkIndexGate {
  std::atomic<bool> paused{false};
  std::mutex deferred_mutex;
  std::set<std::string> deferred;
};

// The number of processors raised to 2 and capped at 8; 4 when unknown (0).
std::size_t worker_count(unsigned processors);

// A hash of the path's components (so "./a//b.py" and "./a/b.py" route
// alike) modulo the number of workers.
std::size_t worker_for_path(std::string_view path, std::size_t workers);

class EventRouter {
 public:
  // One job queue per worker (at least one).
  explicit EventRouter(std::size_t workers, BulkIndexGate* gate = nullptr, JobsInFlight* in_flight = nullptr);
  EventRouter(const EventRouter&) = delete;
  EventRouter& operator=(const EventRouter&) = delete;

  // False once the router or the worker's queue is closed: the event is
  // dropped (and not in flight).
  bool send(FileEvent event);
  // Closes every job queue: the workers drain what is queued and end.
  void close();

  // Whether no job waits in any worker's queue (taken jobs do not count:
  // the jobs in flight do), and how many wait.
  bool empty() const;
  std::size_t size() const;

  std::size_t workers() const { return jobs_.size(); }
  JobQueue& jobs(std::size_t worker) const { return *jobs_[worker]; }

 private:
  std::vector<std::unique_ptr<JobQueue>> jobs_;
  BulkIndexGate* gate_;
  JobsInFlight* in_flight_;
  std::atomic<bool> closed_{false};
};

}  // namespace watcher
