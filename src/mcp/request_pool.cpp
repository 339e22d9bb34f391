// The request pool; see request_pool.h.
//
// Each accepted job becomes an entry whose state moves once from queued to
// running to done, or from queued or running to expired; the compare-and-
// swap on it decides whether the worker delivers or the watcher expires, so
// the two never both answer. Counts under the mutex: `waiting` (entries
// queued and not expired), `threads` (live workers) and `given_up` (workers
// still inside a job that expired).
#include "mcp/request_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

namespace mcp {
namespace {

enum State : int { Queued, Running, Done, Expired };

}  // namespace

struct RequestPool::Core : std::enable_shared_from_this<RequestPool::Core> {
  struct Entry;
  using Deadlines = std::multimap<PoolJob::Clock::time_point, std::weak_ptr<Entry>>;
  struct Entry {
    std::shared_ptr<PoolJob> job;
    std::atomic<int> state{Queued};
    std::optional<Deadlines::iterator> watched;  // under the core's mutex
  };

  explicit Core(PoolLimits l) : limits(l) {}

  PoolLimits limits;
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable watch_wake;
  std::deque<std::shared_ptr<Entry>> queue;
  Deadlines deadlines;
  std::size_t waiting = 0;
  std::size_t threads = 0;
  std::size_t given_up = 0;
  bool stopping = false;

  // Under the mutex. A thread that cannot start leaves the pool as it is.
  void spawn_worker() {
    try {
      std::thread([core = shared_from_this()] { core->work(); }).detach();
      ++threads;
    } catch (const std::exception&) {
    }
  }

  void unwatch(Entry& entry) {
    if (entry.watched) {
      deadlines.erase(*entry.watched);
      entry.watched.reset();
    }
  }

  void work() {
    pthread_setname_np(pthread_self(), "cvn-request");
    for (;;) {
      std::shared_ptr<Entry> entry;
      {
        std::unique_lock lock(mutex);
        work_ready.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) {
          --threads;
          return;
        }
        entry = std::move(queue.front());
        queue.pop_front();
        int expected = Queued;
        // An entry that expired while it waited was counted out already.
        if (!entry->state.compare_exchange_strong(expected, Running)) continue;
        --waiting;
      }
      try {
        entry->job->run();
      } catch (...) {
        // A job answers its own faults; nothing may end the worker.
      }
      int expected = Running;
      if (entry->state.compare_exchange_strong(expected, Done)) {
        {
          std::lock_guard lock(mutex);
          unwatch(*entry);
        }
        try {
          entry->job->deliver();
        } catch (...) {
        }
        continue;
      }
      // The watcher gave the job up while it ran and a spare may have taken
      // this worker's place: retire when the pool is whole without it.
      std::lock_guard lock(mutex);
      --given_up;
      if (threads - given_up > limits.workers) {
        --threads;
        return;
      }
    }
  }

  void watch() {
    pthread_setname_np(pthread_self(), "cvn-deadlines");
    std::unique_lock lock(mutex);
    for (;;) {
      if (stopping) return;
      if (deadlines.empty()) {
        watch_wake.wait(lock);
        continue;
      }
      auto first = deadlines.begin();
      if (PoolJob::Clock::now() < first->first) {
        watch_wake.wait_until(lock, first->first);
        continue;
      }
      std::shared_ptr<Entry> entry = first->second.lock();
      deadlines.erase(first);
      if (!entry) continue;
      entry->watched.reset();
      int expected = Queued;
      if (entry->state.compare_exchange_strong(expected, Expired)) {
        --waiting;
      } else {
        expected = Running;
        if (!entry->state.compare_exchange_strong(expected, Expired)) continue;  // done meanwhile
        ++given_up;
        if (threads - given_up < limits.workers && threads < limits.workers + limits.spares) spawn_worker();
      }
      lock.unlock();
      try {
        entry->job->expire();
      } catch (...) {
      }
      lock.lock();
    }
  }
};

std::size_t processor_worker_count() { return std::max(2u, std::thread::hardware_concurrency()); }

RequestPool::RequestPool(PoolLimits limits) : core_(std::make_shared<Core>(limits)) {
  core_->limits.workers = std::max<std::size_t>(limits.workers, 1);
  std::lock_guard lock(core_->mutex);
  for (std::size_t worker = 0; worker < core_->limits.workers; ++worker) core_->spawn_worker();
  try {
    std::thread([core = core_] { core->watch(); }).detach();
  } catch (const std::exception&) {
    // Without a watcher no deadline is enforced here; the methods' own
    // waits still end.
  }
}

RequestPool::~RequestPool() {
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    core_->queue.clear();
    core_->deadlines.clear();
  }
  core_->work_ready.notify_all();
  core_->watch_wake.notify_all();
}

bool RequestPool::submit(std::shared_ptr<PoolJob> job) {
  auto entry = std::make_shared<Core::Entry>();
  const auto deadline = job->deadline();
  entry->job = std::move(job);
  bool earliest = false;
  {
    std::lock_guard lock(core_->mutex);
    if (core_->stopping || core_->waiting >= core_->limits.queue) return false;
    if (deadline != PoolJob::Clock::time_point::max()) {
      entry->watched = core_->deadlines.emplace(deadline, entry);
      earliest = *entry->watched == core_->deadlines.begin();
    }
    core_->queue.push_back(std::move(entry));
    ++core_->waiting;
  }
  core_->work_ready.notify_one();
  if (earliest) core_->watch_wake.notify_one();
  return true;
}

std::size_t RequestPool::threads() const {
  std::lock_guard lock(core_->mutex);
  return core_->threads;
}

}  // namespace mcp
