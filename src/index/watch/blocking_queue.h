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

template <typename T>
class BlockingQueue {
 public:
  // False when the queue was closed: the value is dropped.
  bool send(T value) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      items_.push_back(std::move(value));
    }
    ready_.notify_one();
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

 private:
  std::optional<T> take(std::unique_lock<std::mutex>&) {
    nudged_ = false;
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
  bool nudged_ = false;
};

}  // namespace watcher
