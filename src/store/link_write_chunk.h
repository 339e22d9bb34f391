#pragma once
// How many resolved call links a run writes at a time inside its
// transaction, and a way for tests to make that small.
#include <algorithm>
#include <atomic>
#include <cstddef>

namespace datalog_store {

// Large enough that a run over every caller of a big tree writes in few
// statements, small enough that one write's rows stay a modest buffer:
// each write stands on top of everything the matching of a whole run
// holds, the linking's highs on the Linux tree.
inline constexpr std::size_t kDefaultEdgesPerChunk = 25'000;

namespace link_write_detail {
inline std::atomic<std::size_t> edges_per_chunk{kDefaultEdgesPerChunk};
}  // namespace link_write_detail

inline std::size_t edges_per_chunk() { return link_write_detail::edges_per_chunk.load(std::memory_order_relaxed); }

// Makes the chunk `edges` links (at least one) while it lives, so that a
// test shows a run landing in several chunks with a few hundred calls: at
// the default that took tens of thousands of calls, many seconds alone and past ctest's limit
// on a loaded machine. No setting, option or variable reaches it, so a
// user cannot shrink the product's writes by accident.
class SmallerLinkChunks {
 public:
  explicit SmallerLinkChunks(std::size_t edges)
      : previous_(link_write_detail::edges_per_chunk.exchange(std::max<std::size_t>(edges, 1))) {}
  ~SmallerLinkChunks() { link_write_detail::edges_per_chunk.store(previous_); }
  SmallerLinkChunks(const SmallerLinkChunks&) = delete;
  SmallerLinkChunks& operator=(const SmallerLinkChunks&) = delete;

 private:
  std::size_t previous_;
};

}  // namespace datalog_store
