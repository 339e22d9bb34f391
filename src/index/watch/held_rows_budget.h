// The bytes of files' rows that a watch's file workers hold while the rows
// wait for the store's writer (each one file's text, syntax tree, parse and
// graph: see FlowRowsDue in file_index_pass.h), counted over all workers
// and their writers of pushed-out rows.
//
// The workers bound those rows by count, a few files each; in a burst of
// large files with the writer held up (behind a WAL checkpoint's flush on a
// busy disk), every worker and every writer of pushed-out rows held a file
// at once and the server's small-block memory rose by the lot. With this
// count a worker waits for room before it reads and parses its next file
// rather than hold one more (file_workers.h says why that cannot wait for
// itself). The room is looked at before the parse, so a file heavier than
// the whole budget is still parsed once what is held is under it.
//
// Threads: every member may be called from any thread; a Share is released
// by whichever thread frees the rows it travels with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace watcher {

class HeldRowsBudget {
 public:
  // What a watch lets its workers hold, as counted (a 150-350 KB C file's
  // rows count 5-11 MB, and take 6-15 MB): a dozen large files, or some
  // sixty of a driver's usual size, under the 100 MB and more that eight
  // workers and their writers held at once in a burst of the Linux tree's
  // fs/, and far above what edits one at a time hold, so they never wait.
  static constexpr std::size_t kDefaultBytes = std::size_t{64} << 20;
  // The longest a worker waits for room: past it (a store that writes
  // nothing for that long) it goes on as it would without the budget.
  static constexpr auto kLongestWait = std::chrono::seconds(30);

  explicit HeldRowsBudget(std::size_t most_bytes = kDefaultBytes) : most_bytes_(most_bytes) {}
  HeldRowsBudget(const HeldRowsBudget&) = delete;
  HeldRowsBudget& operator=(const HeldRowsBudget&) = delete;

  // One file's rows counted in, until the share is destroyed.
  class Share {
   public:
    Share() = default;
    Share(HeldRowsBudget& budget, std::size_t bytes);
    ~Share();
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

   private:
    void release();
    HeldRowsBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // Returns once no more than the budget is held (at once when that is
  // so), or after `at_most`. True when it had to wait.
  bool wait_for_room(std::chrono::milliseconds at_most = kLongestWait);

  // Whether more than the budget is held now.
  bool over() const;
  std::size_t held_bytes() const;
  // The most held at once, and how many waits there were (for tests and
  // the log).
  std::size_t most_held_bytes() const;
  std::uint64_t waits() const;

 private:
  void add(std::size_t bytes);
  void remove(std::size_t bytes);

  const std::size_t most_bytes_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t held_ = 0;
  std::size_t most_held_ = 0;
  std::uint64_t waits_ = 0;
};

}  // namespace watcher
