// Background linking held while edits go on; see edits_pause_hold.h.
#include "index/watch/edits_pause_hold.h"

#include "base/edit_trace.h"

namespace watcher {

EditsPauseHold::EditsPauseHold(const JobsInFlight& jobs, StopSignal& stop, std::chrono::steady_clock::duration quiet,
                               std::chrono::steady_clock::duration at_most)
    : jobs_(jobs), stop_(stop), quiet_(quiet), at_most_(at_most) {}

void EditsPauseHold::run_begins() { held_until_ = std::chrono::steady_clock::now() + at_most_; }

void EditsPauseHold::hold() {
  if (jobs_.paused_for(quiet_) || std::chrono::steady_clock::now() >= held_until_) return;
  edit_trace::SpanScope traced("linking held for the edits to pause");
  // Asleep until the quiet would have lasted long enough, then looked at
  // again: a burst of edits wakes this thread once a quiet's length, not
  // every 20 ms (each wake-up waited for a processor beside the edits).
  for (auto now = std::chrono::steady_clock::now(); now < held_until_ && !jobs_.paused_for(quiet_);
       now = std::chrono::steady_clock::now())
    if (!stop_.sleep_for(std::min(jobs_.quiet_left(quiet_), held_until_ - now))) return;
}

}  // namespace watcher
