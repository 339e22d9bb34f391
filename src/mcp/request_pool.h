// The fixed set of threads that run a server's requests, with a bounded
// queue in front of them and one watcher thread for their deadlines.
//
// A request that finds the queue full is refused at once (its carrier
// answers "server busy"), so a client that pipelines thousands of calls
// costs a bounded number of threads and a bounded queue, never a thread
// each. Every job has a deadline, counted from its submission: when it
// passes while the job waits, the job never runs; when it passes while the
// job runs, the job is given up (its worker keeps running the method to its
// end, unobserved) and a spare worker takes its place, so methods that hang
// cannot starve the pool. Spares are bounded too, and a worker whose given-up
// job returns retires when the pool has its full strength without it.
//
// Exactly one of `deliver` and `expire` is called for every job that was
// accepted, except jobs still queued when the pool is destroyed.
//
// Thread-safe. The pool's threads share its state, so a worker stuck in a
// method never touches freed memory when the pool object goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace mcp {

class PoolJob {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~PoolJob() = default;
  // When the job is given up; `time_point::max()` for never.
  virtual Clock::time_point deadline() const = 0;
  // On a worker: does the work and keeps its outcome.
  virtual void run() = 0;
  // On the worker, right after `run`, when the deadline had not passed.
  virtual void deliver() = 0;
  // On the watcher, when the deadline passed before `run` finished (or
  // before it started); the job's outcome, if any comes, is discarded.
  virtual void expire() = 0;
};

struct PoolLimits {
  std::size_t workers = 4;
  std::size_t queue = 1024;  // jobs waiting for a worker
  std::size_t spares = 4;    // extra workers standing in for given-up jobs
};

// One worker per processor (at least two): the serving count of a server
// on standard input and output.
std::size_t processor_worker_count();

class RequestPool {
 public:
  explicit RequestPool(PoolLimits limits);
  ~RequestPool();  // drops queued jobs; idle workers end, busy ones after their job
  RequestPool(const RequestPool&) = delete;
  RequestPool& operator=(const RequestPool&) = delete;

  // False when the queue is full: the job is not taken (nothing of it runs).
  bool submit(std::shared_ptr<PoolJob> job);

  // Threads the pool runs now (workers and spares, the watcher not counted).
  std::size_t threads() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace mcp
