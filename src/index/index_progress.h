// How far an index run has come, for readers on other threads: the MCP
// server tells a tool call that arrives during its start-up index how many
// files are in the graph so far. The run sets the phase and the number of
// files it will write, and counts each file once its graph is committed,
// noting its name, so that a reader holding a copy of the graph made
// after N files can read back only the files written after those.
//
// The counts are lock-free (a reader may see them a moment apart); the
// names are kept under a lock, each noted before it is counted.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace indexing {

class IndexProgress {
 public:
  enum class Phase : std::uint8_t {
    Starting,   // before the run has looked at the project
    Detecting,  // walking the tree and comparing digests
    Writing,    // writing the files' graphs
    Linking,    // linking calls and types across files, building indexes
    Done,
  };
  struct Reading {
    Phase phase = Phase::Starting;
    std::uint64_t written = 0;
    std::uint64_t total = 0;
  };

  // How far the step under way has come (files found by the walk, looked
  // at for changes, or written) out of about how many, and since when: a
  // reader projects from it when the step will end.
  struct Pace {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::chrono::steady_clock::time_point since;
  };

  void set_phase(Phase phase) { phase_.store(phase, std::memory_order_release); }
  // The run looks at about `total` files for changes from now on (the
  // walk's total is what the last index saw: none when it saw nothing).
  void begin_checking(std::uint64_t total) { begin_pace(total); }
  void count_checked() { pace_done_.fetch_add(1, std::memory_order_relaxed); }
  // The step under way counts against `total` files (known only after it
  // began: the walk learns the last index's count as it goes).
  void expect_checked(std::uint64_t total) { pace_total_.store(total, std::memory_order_relaxed); }
  // The run writes `total` files from now on.
  void begin_writing(std::uint64_t total) {
    {
      std::lock_guard lock(names_mutex_);
      names_.clear();
    }
    written_.store(0, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    begin_pace(total);
    set_phase(Phase::Writing);
  }
  // The graph of `file` (its stored path) is committed.
  void count_written(std::string file) {
    {
      std::lock_guard lock(names_mutex_);
      names_.push_back(std::move(file));
    }
    written_.fetch_add(1, std::memory_order_release);
    pace_done_.fetch_add(1, std::memory_order_relaxed);
  }
  // The step under way, while the run looks for changes or writes; none
  // in another phase or before a step said its total.
  std::optional<Pace> pace() const {
    const Phase phase = phase_.load(std::memory_order_acquire);
    if (phase != Phase::Detecting && phase != Phase::Writing) return std::nullopt;
    const std::int64_t since = pace_since_.load(std::memory_order_acquire);
    if (since == 0) return std::nullopt;
    return Pace{pace_done_.load(std::memory_order_relaxed), pace_total_.load(std::memory_order_relaxed),
                std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since))};
  }
  // The files counted after the first `from`, in the order written.
  std::vector<std::string> written_after(std::uint64_t from) const {
    std::lock_guard lock(names_mutex_);
    if (from >= names_.size()) return {};
    return {names_.begin() + static_cast<std::ptrdiff_t>(from), names_.end()};
  }

  Reading read() const {
    return {phase_.load(std::memory_order_acquire), written_.load(std::memory_order_acquire),
            total_.load(std::memory_order_relaxed)};
  }

 private:
  void begin_pace(std::uint64_t total) {
    pace_since_.store(0, std::memory_order_relaxed);
    pace_done_.store(0, std::memory_order_relaxed);
    pace_total_.store(total, std::memory_order_relaxed);
    pace_since_.store(std::max<std::int64_t>(std::chrono::steady_clock::now().time_since_epoch().count(), 1),
                      std::memory_order_release);
  }

  std::atomic<Phase> phase_{Phase::Starting};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<std::uint64_t> pace_done_{0};
  std::atomic<std::uint64_t> pace_total_{0};
  std::atomic<std::int64_t> pace_since_{0};  // steady clock ticks; 0: no step counted yet
  mutable std::mutex names_mutex_;
  std::vector<std::string> names_;  // guarded by names_mutex_
};

// "12,345 of 56,163 files" style counts and the phase, as one clause for
// the server's notices: "indexing 12345 of 56163 files", "linking calls
// across 56163 files", "checking 56163 files for changes".
std::string progress_clause(const IndexProgress::Reading& reading);

}  // namespace indexing
