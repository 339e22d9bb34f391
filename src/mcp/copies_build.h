// Whether the server's read ahead is building the navigation tools' copies
// of a stored graph (see warm_graph_copies): a restarted server with no
// kept copy file reads every node and edge for them, about a minute on a
// tree of ten million nodes. Tools that need the whole tables wait a
// moment for the build and otherwise say how long it has run, instead of
// holding their call for the rest of that minute. A tool that needs only
// the first copy built (the node list) waits for that copy alone.
//
// Meanwhile the build gives way to the calls that answer from a few reads
// of their own (the callers or callees of one name, through the store's
// indexes; see CallAnswered): the build's scans pause (give_way, through
// datalog::ScansPause) while such a call is answered, for at most
// `call_hold` from its start and `pause_budget` over the whole build, and
// never while a call waits for the build itself. A call that needs the
// copies holds no mark: the build it would wait for must go on. On a loaded machine the first call of a
// restarted server otherwise got a ninth of its process's share of the
// processor beside eight scanning threads, and took seconds where it needs
// a fraction of one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace mcp {

class CopiesBuild {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a call waits for what it needs of a build under way: long
  // enough for a small project's whole build, short enough that the call
  // still answers within about a second of its arrival.
  std::chrono::milliseconds call_wait{750};
  // How long one call holds the build back, counted from its start: about
  // what a first answer may take; a call still running then goes on beside
  // the build.
  std::chrono::milliseconds call_hold{2000};
  // How long the calls may hold one build back in all, so that a client
  // calling without a break delays the copies by seconds, not for ever.
  std::chrono::milliseconds pause_budget{10000};

  void begin();
  void end();
  // Whether a read of every node on this thread would run beside a build
  // under way on another (one not inside a BuildsCopies): a call's read
  // then holds a second whole node list beside the build's (1.3 GB on the
  // Linux tree) and gives way instead, told how long the build has run
  // (`running_for`).
  bool holds_back_whole_reads(Clock::duration* running_for = nullptr) const;
  // Waits at most `limit` for a build under way to end: true when none is
  // under way any more; false, with how long it has run so far, otherwise.
  bool wait_done(std::chrono::milliseconds limit, Clock::duration& running_for);
  // The same, also ending as soon as `ready` holds: it is asked first,
  // then each time a copy is put in place (never under this build's lock).
  bool wait_until_ready(std::chrono::milliseconds limit, const std::function<bool()>& ready,
                        Clock::duration& running_for);
  // The build waits, before it reads anything, for a large tree's start-up
  // check (seconds to minutes, see wait_for_start_up_writes): calls then
  // do not wait for it, since nothing it builds can land within their
  // wait; they answer at once as at its end. Cleared when it goes on.
  void hold_behind_start_up(bool held);
  // Wakes the calls waiting on `ready`: a copy was put in place (its lock
  // let go, so that `ready` sees it).
  void copy_in_place();
  // How many calls wait now (tests wait for a call to be waiting).
  std::size_t waiting() const;

  // A call being answered from now until `call_ended` with what
  // `call_began` gave (see CallAnswered).
  using CallMark = std::multiset<Clock::time_point>::const_iterator;
  CallMark call_began();
  void call_ended(CallMark mark);
  // Called by the build's scans every few hundred rows: waits while a call
  // holds the build back (see above); returns at once when none does or
  // no build is under way. Safe from any thread, several at once.
  void give_way();
  // How long the calls have held this build back so far.
  Clock::duration paused_for() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false;
  bool held_behind_start_up_ = false;
  std::size_t waiting_ = 0;
  std::uint64_t placed_ = 0;  // copies put in place so far
  Clock::time_point began_;
  std::condition_variable resumed_;
  std::multiset<Clock::time_point> answering_;  // the starts of the calls being answered
  std::size_t pausing_ = 0;                     // scanning threads waiting in give_way
  Clock::time_point pause_began_;               // when the first of them began to wait
  Clock::duration paused_{};                    // pauses of this build that have ended
};

// Marks a call as answered from its own reads for as long as it lives, so
// that the copies build gives way to it. Never held across a wait for the
// copies (or a lock the build holds): the build would wait for the call.
class CallAnswered {
 public:
  explicit CallAnswered(CopiesBuild& build) : build_(build), mark_(build.call_began()) {}
  ~CallAnswered() { build_.call_ended(mark_); }
  CallAnswered(const CallAnswered&) = delete;
  CallAnswered& operator=(const CallAnswered&) = delete;

 private:
  CopiesBuild& build_;
  CopiesBuild::CallMark mark_;
};

// The reads on this thread are a build of the copies for as long as it
// lives (warm_graph_copies, the read ahead's rebuilds): never held back by
// CopiesBuild::holds_back_whole_reads. Nests.
class BuildsCopies {
 public:
  BuildsCopies();
  ~BuildsCopies();
  BuildsCopies(const BuildsCopies&) = delete;
  BuildsCopies& operator=(const BuildsCopies&) = delete;
};

// Ends the build under way when it goes out of scope, however the build
// ends.
class CopiesBuildEnd {
 public:
  explicit CopiesBuildEnd(CopiesBuild& build) : build_(build) {}
  ~CopiesBuildEnd() { build_.end(); }
  CopiesBuildEnd(const CopiesBuildEnd&) = delete;
  CopiesBuildEnd& operator=(const CopiesBuildEnd&) = delete;

 private:
  CopiesBuild& build_;
};

}  // namespace mcp
