// The file jobs handed to the workers and not finished yet, counted so
// that the loop's background work can step aside while an edit is on its
// way into the graph. On a large tree the relinking of calls across files
// reads seconds' worth of cold pages in short groups, and a structure
// cache save lays out and writes tens of megabytes: run beside an edit,
// they pushed the edit's own pages out of the caches and took the
// processor from it. Such work waits, for a bounded time only, so that a
// stream of edits that never pauses slows it down but never stops it: the
// relinking until no job is in flight, from inside its reads
// (datalog/reads_give_way.h); a save, before it starts, until the edits
// have paused (no job in flight, none queued for a while).
//
// A job counts from the moment the router queues it to the moment its
// worker has finished it (written and committed, or given up for a retry)
// or a closed queue dropped it.
//
// Threads: every member may be called from any thread; `count` is one
// atomic load, cheap enough for a check inside every read of the
// background work (datalog/reads_give_way.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>

namespace watcher {

// The longest a linking group that gave way to the edits asking for the
// writer waits for them before it is matched and written again: an edit's
// write is short.
inline constexpr auto kLongestLinkingYield = std::chrono::milliseconds(500);

class JobsInFlight {
 public:
  void queued() {
    last_queued_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_release);
    jobs_.up();
  }
  void finished();
  std::size_t count() const { return jobs_.value(); }
  // Whether the edits have paused: no job in flight, and none queued or
  // finished for `quiet` (or ever). Counted from the end of the last job
  // too: a first edit whose job took longer than `quiet` is followed by the
  // next one right after it shows.
  bool paused_for(std::chrono::steady_clock::duration quiet) const {
    if (count() != 0) return false;
    const auto last = std::max(last_queued_.load(std::memory_order_acquire), last_finished_.load(std::memory_order_acquire));
    if (last == kNeverQueued) return true;
    const auto since = std::chrono::steady_clock::now().time_since_epoch().count() - last;
    return since >= std::chrono::duration_cast<std::chrono::steady_clock::duration>(quiet).count();
  }
  // How long, from now, until `paused_for(quiet)` holds if no job comes
  // meanwhile (zero once it does; `quiet` while a job is in flight): the
  // work that waits for a pause sleeps that long rather than look again
  // every few ms, since every look of a sleeping thread waits for a
  // processor on a busy machine, beside the edit it waits for.
  std::chrono::steady_clock::duration quiet_left(std::chrono::steady_clock::duration quiet) const;
  // Returns once no job is in flight (true), or after `limit` whatever is
  // (false when jobs still are).
  bool wait_for_none(std::chrono::steady_clock::duration limit) const { return jobs_.wait_for_zero(limit); }

  // Calls `wake` (from the thread that finished it) each time the last
  // job in flight has finished, until the returned number is forgotten: a
  // thread that waits on a queue of its own for that moment too (a file
  // worker with flow rows due) is woken then rather than look every few
  // ms. `wake` must be short and must not call back into this object.
  std::uint64_t call_when_none(std::function<void()> wake);
  void forget_call(std::uint64_t number);

  // The edits a worker is reading, parsing or writing, from the start of
  // the file's job until its write returns. A write that may not wait for
  // the jobs in flight any longer (one past its bound) still gives way to
  // these, and so do the linking's reads: an edit's own work is short,
  // and the other goes on right after it. Counted from the read rather
  // than from the edit's first write: under load a parse waited for a
  // processor about as long as it ran, beside the previous edits' flow
  // rows and the linking of calls, which shared the process's processors
  // with it.
  void edit_begins() { asking_.up(); }
  void edit_ends() { asking_.down(); }
  bool edit_under_way() const { return asking_.value() > 0; }
  // Returns once no edit is under way (true), or after `limit` (false).
  bool wait_until_no_edit_under_way(std::chrono::steady_clock::duration limit) const {
    return asking_.wait_for_zero(limit);
  }

 private:
  // A count read with one atomic load, that a thread can wait to see at
  // zero; a down at zero is ignored, so a stray one never wraps it.
  class WaitableCount {
   public:
    void up();
    void down();
    std::size_t value() const { return value_.load(std::memory_order_acquire); }
    bool wait_for_zero(std::chrono::steady_clock::duration limit) const;

   private:
    mutable std::mutex mutex_;
    mutable std::condition_variable zero_;
    std::atomic<std::size_t> value_ = 0;
  };

  static constexpr std::chrono::steady_clock::rep kNeverQueued = std::numeric_limits<std::chrono::steady_clock::rep>::min();

  WaitableCount jobs_;
  WaitableCount asking_;
  std::mutex calls_mutex_;
  std::map<std::uint64_t, std::function<void()>> calls_when_none_;
  std::uint64_t next_call_ = 0;
  std::atomic<std::chrono::steady_clock::rep> last_queued_{kNeverQueued};
  std::atomic<std::chrono::steady_clock::rep> last_finished_{kNeverQueued};
};

}  // namespace watcher
