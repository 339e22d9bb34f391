// A bounded list between the index pool's receiving thread and its writer.
// The receiving thread moves parsed results from the parsers' channel into
// it as they arrive, so the channel keeps draining while the writer is busy
// inside a long write or commit; the parsers then wait only when the writer
// is really behind. The list is bounded both by items and by their weight
// (a result's rows), which caps the memory parsed results hold; one item
// heavier than the bound still goes into an empty list, so nothing stalls.
//
// Thread-safe, one putter and one taker; header-only because it is a
// template.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace indexing {

template <typename T>
class StagingList {
 public:
  StagingList(std::size_t max_items, std::size_t max_weight) : max_items_(max_items), max_weight_(max_weight) {}

  // Waits while the list has no room for the item.
  void put(T item, std::size_t weight) {
    std::unique_lock lock(mutex_);
    has_room_.wait(lock, [&] { return items_.empty() || room_for(weight); });
    weight_ += weight;
    items_.emplace_back(std::move(item), weight);
    has_items_.notify_one();
  }

  // No more items will come; the taker still gets every item put before.
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    has_items_.notify_all();
  }

  // Appends up to `most` items, oldest first, waiting until there is at
  // least one; false when the list has ended and holds none.
  bool take(std::vector<T>& out, std::size_t most) {
    std::unique_lock lock(mutex_);
    has_items_.wait(lock, [&] { return !items_.empty() || ended_; });
    if (items_.empty()) return false;
    for (std::size_t taken = 0; taken < most && !items_.empty(); ++taken) {
      weight_ -= items_.front().second;
      out.push_back(std::move(items_.front().first));
      items_.pop_front();
    }
    has_room_.notify_all();
    return true;
  }

 private:
  bool room_for(std::size_t weight) const { return items_.size() < max_items_ && weight_ + weight <= max_weight_; }

  std::mutex mutex_;
  std::condition_variable has_room_;
  std::condition_variable has_items_;
  std::deque<std::pair<T, std::size_t>> items_;
  const std::size_t max_items_;
  const std::size_t max_weight_;
  std::size_t weight_ = 0;
  bool ended_ = false;
};

}  // namespace indexing
