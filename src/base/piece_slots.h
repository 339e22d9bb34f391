// The state of each piece of a scan cut into pieces that threads begin in
// any order (a Backend's scan_nodes_in_pieces): a piece's slot is made on
// its first use and never moves afterwards, so the thread scanning a piece
// works on its own slot without a lock. Read the slots once the scan ended.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

namespace base {

template <typename T>
class PieceSlots {
 public:
  // The slot of piece `number`; safe to call from several threads.
  T& slot(std::size_t number) {
    std::lock_guard lock(mutex_);
    if (slots_.size() <= number) slots_.resize(number + 1);  // growing at the end moves no slot
    return slots_[number];
  }
  // Once the scan ended: the number of slots, and each.
  std::size_t size() const { return slots_.size(); }
  T& operator[](std::size_t number) { return slots_[number]; }
  auto begin() { return slots_.begin(); }
  auto end() { return slots_.end(); }

 private:
  std::mutex mutex_;
  std::deque<T> slots_;
};

}  // namespace base
