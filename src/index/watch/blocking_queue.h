// An unbounded multi-producer, multi-consumer queue with blocking receives,
// the channel between the watcher's threads (the event handler and first
// pass to the file workers, through event_router.h).
//
// The watch loop runs on plain threads: each of its tasks (file workers,
// idle work, cache flush) is one thread that blocks on a queue or a
// StopSignal, so a blocking receive here stands in for an awaited receive.
//
// Closing wakes every receiver; receivers then drain what is left and see
// the end once the queue is empty. A nudge wakes a timed receive without a
// value, for a receiver that also waits for something other than the
// queue: it is kept until a receive returns, so one sent while the
// receiver was busy is not lost. A send after closing fails and returns
// the value's loss to the caller (false).
//
// What the queue holds, and in which order it gives it, is its `Items`'s:
// first in, first out unless another is named (file_job_queue.h merges a
// path's events into one job). An `Items` has `bool put(T)` (false: the
// value joined one held already, no receiver is woken for it),
// `T take_front()`, `empty()` and `size()`.
//
// Threads: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace watcher {

// First in, first out.
template <typename T>
class QueuedInOrder {
 public:
  bool put(T value) {
    items_.push_back(std::move(value));
    return true;
  }
  T take_front() {
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }

 private:
  std::deque<T> items_;
};

template <typename T, typename Items = QueuedInOrder<T>>
class BlockingQueue {
 public:
  // False when the queue was closed: the value is dropped. `joined`, when
  // given, is told whether the value joined one held already.
  bool send(T value, bool* joined = nullptr) {
    bool added = false;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      added = items_.put(std::move(value));
    }
    if (joined != nullptr) *joined = !added;
    if (added) ready_.notify_one();
    return true;
  }

  // The next value; nothing once the queue is closed and empty.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !items_.empty(); });
    return take(lock);
  }

  // As `receive`, but gives up after `timeout` or at a nudge (nothing
  // then, also while the queue is open).
  std::optional<T> receive_for(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return closed_ || nudged_ || !items_.empty(); });
    return take(lock);
  }

  // Wakes a timed receive (see above).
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
    return items_.empty();
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  // Runs `look` on the items under the queue's lock (to take one out of its
  // turn, say); what it returns.
  template <typename Look>
  auto with_items(Look look) {
    std::lock_guard lock(mutex_);
    return look(items_);
  }

 private:
  std::optional<T> take(std::unique_lock<std::mutex>&) {
    nudged_ = false;
    if (items_.empty()) return std::nullopt;
    return items_.take_front();
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  Items items_;
  bool closed_ = false;
  bool nudged_ = false;
};

}  // namespace watcher
