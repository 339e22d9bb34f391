// The gate between the start-up's background work (the automatic index
// run and the structure cache load; the watcher starts after it opens)
// and the tool calls that read the graph. The protocol is answered while
// that work runs, and so are tool calls:
//   - a server that opened a graph holding nodes (a restart) answers from
//     that stored graph, while change detection runs beside it, once a
//     second from its start has passed, or at once when the detection is
//     seen to take longer than that;
//   - a server whose graph was empty waits a few seconds for the index and
//     then answers from the part of the graph already written, saying how
//     far the index is, or, for a tool that needs the whole graph, with
//     that progress alone (see startup_answers.h).
//
// Once open, a server whose graph was empty hands over from the copies it
// kept of the part written to copies of the whole graph, which the read
// ahead builds (on a large tree a minute of reading every node and edge).
// Calls meanwhile answer within the same bounds as during the index (see
// startup_answers.h), rather than wait for that read.
//
// Open when built: a server that runs no start-up work never waits.
// Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "index/index_progress.h"

namespace mcp {

class StartupGate {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest a hand-over is waited for (see hand_over).
  static constexpr std::chrono::minutes kLongestHandOver{10};

  // A stored graph's last index saw at least this many files: its look for
  // changes (a walk of the tree, then a digest of every file's bytes) is
  // taken to outlast the wait from the start. On the Linux tree (57,000
  // files) the walk alone takes half a second on an idle machine, and under
  // load the wait for the work's first pace cost the first call 0.4 s.
  static constexpr std::uint64_t kFilesOutlastingTheWait = 40'000;

  // The start-up work begins. `progress` follows its index run (none: no
  // counts to tell); `stored_graph`: the graph held nodes when opened;
  // `files_last_seen`: about how many files its last index saw (0: not
  // known).
  void close(std::shared_ptr<const indexing::IndexProgress> progress = nullptr, bool stored_graph = false,
             std::uint64_t files_last_seen = 0);
  // The work is done (also when it failed: the graph is as good as it gets).
  void open();
  // The start-up index failed for `reason`: answers from the graph say so
  // for the rest of the process, since the graph may hold none of the code.
  void note_index_failure(std::string reason);
  std::optional<std::string> index_failure() const;

  bool is_open() const;
  // Waits until the gate opens or the deadline passes; true when open.
  bool wait_until(Clock::time_point deadline) const;
  // The same, but also gives up as soon as the work is seen to outlast
  // the deadline: the step its progress counts (the walk, the look for
  // changes, the rewrite of changed files), going at its pace so far,
  // would end after it. Waiting on then only delays the answer: on a large
  // tree the look alone takes seconds. A stored graph of a tree known to be
  // that large (see kFilesOutlastingTheWait) is not waited for at all. True
  // when open.
  bool wait_unless_outlasting(Clock::time_point deadline) const;
  // The gate is closed on a stored graph of a tree of at least
  // kFilesOutlastingTheWait files: the work takes seconds or more.
  bool known_to_outlast_a_call() const;
  // About how many files the stored graph's last index saw, as told at the
  // last close (0: not known, or no stored graph); kept once open, since
  // the tree's size outlives the start-up.
  std::uint64_t files_last_seen() const;
  // Calls answer from the stored graph without waiting for the work.
  bool serves_stored_graph() const;
  // When the work began (the last close); a call waits for the index only
  // within a few seconds of it, not a few seconds of its own.
  Clock::time_point closed_at() const;
  // How far the start-up index is while the gate is closed (the starting
  // phase when nothing follows the run); none once open.
  std::optional<indexing::IndexProgress::Reading> progress() const;
  // How far the step under way has come (see IndexProgress::pace), while
  // closed.
  std::optional<indexing::IndexProgress::Pace> pace() const;

  // The read ahead will build the whole graph's copies once the gate opens
  // (called while closed; no effect once open).
  void expect_hand_over();
  // It has built them (or given up): calls no longer wait for them.
  void end_hand_over();
  // While the hand-over of a graph that was empty runs: the start-up
  // index's last reading. None otherwise, and past kLongestHandOver from
  // the opening, so that a read ahead that never ends cannot keep every
  // call answering that the graph is still being read.
  std::optional<indexing::IndexProgress::Reading> hand_over() const;
  // Waits until the hand-over ends or the deadline passes; true when none
  // runs.
  bool wait_hand_over_until(Clock::time_point deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool open_ = true;
  bool stored_graph_ = false;
  std::uint64_t files_last_seen_ = 0;
  bool hand_over_expected_ = false;
  bool handing_over_ = false;
  Clock::time_point opened_at_{};
  indexing::IndexProgress::Reading last_reading_{};
  Clock::time_point closed_at_{};
  std::shared_ptr<const indexing::IndexProgress> progress_;
  std::optional<std::string> index_failure_;
};

}  // namespace mcp
