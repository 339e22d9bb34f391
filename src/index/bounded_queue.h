// A bounded many-producer, one-consumer queue: the hand-over from the
// index pool's parser threads to its one writer. A full queue blocks the
// sender (back-pressure caps the parsed results held in memory); the queue
// ends when every sender has said it is done and the queue is drained.
//
// Thread-safe; header-only because it is a template.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace indexing {

template <typename T>
class BoundedQueue {
 public:
  BoundedQueue(std::size_t capacity, std::size_t senders) : capacity_(capacity), senders_(senders) {}

  // Waits while the queue is full; false when the receiver has gone (the
  // item is dropped).
  bool send(T item) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return items_.size() < capacity_ || closed_by_receiver_; });
    if (closed_by_receiver_) return false;
    items_.push_back(std::move(item));
    not_empty_.notify_one();
    return true;
  }

  // One sender has finished; the last one ends the stream.
  void sender_done() {
    std::lock_guard lock(mutex_);
    if (senders_ > 0) --senders_;
    if (senders_ == 0) not_empty_.notify_all();
  }

  // The next item, or nothing when every sender is done and the queue empty.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return !items_.empty() || senders_ == 0; });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return item;
  }

  // The next item when one is waiting; nothing otherwise (never blocks).
  std::optional<T> try_receive() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    not_full_.notify_one();
    return item;
  }

  // The receiver stops: waiting and later senders give up.
  void close_receiver() {
    std::lock_guard lock(mutex_);
    closed_by_receiver_ = true;
    items_.clear();
    not_full_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<T> items_;
  std::size_t capacity_;
  std::size_t senders_;
  bool closed_by_receiver_ = false;
};

}  // namespace indexing
