// Background linking held back while a burst of edits goes on. A linking
// run reads and matches for seconds on a large tree: beside a burst it took
// most of the process's share of a busy machine, and the edit's own worker
// waited for a processor two to three times as long as it ran (the
// scheduler shares a processor among a session's threads as one group, and
// counts a thread's recent running against the group for tens of ms after
// it pauses, so even a run that pauses for each edit slowed the next one).
// The work waits for the edits to pause instead, at most a bound per run,
// so that a stream of edits that never pauses delays it but never stops it.
//
// `hold` is called only where the work holds no transaction (before a run,
// between its groups): a wait there keeps nothing from the edits.
//
// Threads: one hold belongs to the thread that runs the work.
#pragma once

#include <chrono>

#include "index/watch/jobs_in_flight.h"
#include "index/watch/stop_signal.h"

namespace watcher {

// The quiet that counts as a pause of the edits (the bench's edits, and an
// agent's burst of saves, come tens of ms apart), and the longest a run is
// held in all: as long as the structure cache's save is held. On a machine
// at load 50, a hundred edits of the Linux tree one after the other took
// more than 10 s, and a bound of 10 s let a run of seconds in beside them.
inline constexpr auto kLinkingAfterPause = std::chrono::milliseconds(300);
inline constexpr auto kLinkingHeldAtMost = std::chrono::seconds(30);

class EditsPauseHold {
 public:
  EditsPauseHold(const JobsInFlight& jobs, StopSignal& stop, std::chrono::steady_clock::duration quiet = kLinkingAfterPause,
                 std::chrono::steady_clock::duration at_most = kLinkingHeldAtMost);

  // A new run: its bound starts now.
  void run_begins();
  // Returns once the edits have paused, the run's bound has passed or the
  // work is stopped.
  void hold();

 private:
  const JobsInFlight& jobs_;
  StopSignal& stop_;
  std::chrono::steady_clock::duration quiet_;
  std::chrono::steady_clock::duration at_most_;
  std::chrono::steady_clock::time_point held_until_{};
};

}  // namespace watcher
