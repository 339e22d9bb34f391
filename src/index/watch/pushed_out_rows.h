// The writer of one file worker's flow rows that may wait no longer. A
// worker keeps one file's flow rows due (file_workers.h); when a newer
// file's come, the older are pushed out and must be written, as must rows
// kept past their bound. Written by the worker itself, they held its next
// job until they were in: on the Linux tree a pushed-out write on cold
// pages took up to 3.9 s, and the edit routed to that worker meanwhile
// waited for all of it. Here a thread of their own writes them, so the
// worker takes its next job at once; the write gives way to every edit
// that asks for the store's writer (the worker's own next one among them)
// and is tried again once that edit is done with it, at most
// kMostYieldsToEdits times. Then it no longer waits for a gap between
// edits: each try is one transaction that gives way only while an edit's
// write waits for the writer, and the next begins once that write has had
// it (up to kMostTriesBesideEdits tries); then it goes through whatever
// asks. Its flow rows go in committed slices
// (DatalogStore::replace_flow_rows_in_slices), the writer given up
// between them to the edits that came meanwhile, since a stream of edits
// that never leaves a gap as long as the whole write (one every 60-70 ms)
// had each wait behind all of it.
//
// A newer event of a file held here drops its rows (the event's job writes
// the file whole again): `drop` returns only once no write of them can
// still commit, so the newer write always lands after anything of the
// older one. A write that fails leaves the file's key for the worker to
// take (`take_failed`) and retry.
//
// At most kMostHeld files' rows are held at once (each keeps its text,
// tree and graph). `offer` leaves rows it has no room for with the worker,
// which keeps them and takes its next job: a worker that waited for room
// held the edit routed to it meanwhile for as long as the write in front
// gave way to other edits (up to 8 s on the Linux tree). `hand` waits for
// room, for a worker that holds too many rows itself.
//
// Threads: one writing thread per object, started with the first file
// handed over; the members are called by the owning worker. The
// destructor writes what is still held before it returns.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend.h"
#include "index/structure_cache.h"
#include "index/watch/file_index_pass.h"
#include "index/watch/jobs_in_flight.h"

namespace watcher {

class PushedOutRows {
 public:
  static constexpr std::size_t kMostHeld = 4;
  static constexpr int kMostYieldsToEdits = 16;
  static constexpr auto kLongestYieldToEdits = std::chrono::milliseconds(500);
  // Past those yields: the tries that still give way to an edit's write
  // waiting for the writer (see write), and the longest each then waits
  // for the edits' writes to have had it.
  static constexpr int kMostTriesBesideEdits = 64;
  static constexpr auto kLongestLetIn = std::chrono::milliseconds(100);

  // `in_flight` may be null: nothing then asks for the writer, and the
  // rows are written as they come. `written`, when given, is called on the
  // writing thread after each file's write (room made, a failure to take):
  // the worker sleeps until then rather than look every few ms.
  PushedOutRows(const backend::Backend& backend, indexing::StructureCache& cache, JobsInFlight* in_flight,
                std::function<void()> written = {});
  ~PushedOutRows();
  PushedOutRows(const PushedOutRows&) = delete;
  PushedOutRows& operator=(const PushedOutRows&) = delete;

  // Takes the rows over; waits while kMostHeld are held already. Without
  // a thread to write them (none could start), writes them before it
  // returns.
  // `why` names the write in the edit trace (a literal).
  void hand(std::unique_ptr<FlowRowsDue> rows, const char* why);
  // The same without the wait: false, with `rows` left as they were, while
  // kMostHeld are held.
  bool offer(std::unique_ptr<FlowRowsDue>& rows, const char* why);
  // Forgets the rows of `key`, waiting for a write of them under way to
  // give way or commit.
  void drop(const std::string& key);
  bool holds_any() const;
  // Whether a file held still has the rest of its symbols' write to come
  // (its own calls must not be linked until it is in).
  bool symbols_rest_due() const;
  // The same of one file, or its write failed and is not taken yet.
  bool symbols_rest_due_of(const std::string& key) const;
  // The keys whose write failed since the last call.
  std::vector<std::string> take_failed();
  // Returns once every file held is written.
  void wait_until_written();

 private:
  struct Held {
    std::uint64_t serial = 0;
    std::string key;
    bool symbols_rest_due = false;
    const char* why = "";
    std::unique_ptr<FlowRowsDue> rows;
  };

  // Starts the writing thread with the first rows; false when none could
  // start (the rows are then written in line).
  bool has_thread();
  // Writes the rows in line, without a thread.
  void write_here(std::unique_ptr<FlowRowsDue> rows, const char* why);
  // (Called with the mutex held, and room for them.)
  void hold(std::unique_ptr<FlowRowsDue> rows, const char* why);
  void write_in_turn();
  // Indexed or WriteFailed; nothing when the rows were dropped meanwhile.
  std::optional<IndexOutcome> write(FlowRowsDue& rows, const char* why);
  // Until no edit asks for the writer, `kLongestYieldToEdits` at most, or
  // the rows being written are dropped.
  void wait_for_edits() const;
  void note_outcome(const std::string& key, std::optional<IndexOutcome> outcome);

  const backend::Backend& backend_;
  indexing::StructureCache& cache_;
  JobsInFlight* in_flight_;
  std::function<void()> written_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Held> held_;  // the oldest first: the one being written
  std::uint64_t next_serial_ = 0;
  std::optional<std::uint64_t> writing_;  // the serial of the front's write
  std::atomic<bool> writing_dropped_{false};
  bool stopping_ = false;
  std::vector<std::string> failed_;
  std::thread thread_;
  bool no_thread_ = false;
};

}  // namespace watcher
