// Background linking held while edits go on; see edits_pause_hold.h.
#include "index/watch/edits_pause_hold.h"

#include "base/edit_trace.h"

namespace watcher {

namespace {

constexpr auto kLook = std::chrono::milliseconds(20);

}  // namespace

EditsPauseHold::EditsPauseHold(const JobsInFlight& jobs, StopSignal& stop, std::chrono::steady_clock::duration quiet,
                               std::chrono::steady_clock::duration at_most)
    : jobs_(jobs), stop_(stop), quiet_(quiet), at_most_(at_most) {}

void EditsPauseHold::run_begins() { held_until_ = std::chrono::steady_clock::now() + at_most_; }

void EditsPauseHold::hold() {
  if (jobs_.paused_for(quiet_) || std::chrono::steady_clock::now() >= held_until_) return;
  edit_trace::SpanScope traced("linking held for the edits to pause");
  while (std::chrono::steady_clock::now() < held_until_ && !jobs_.paused_for(quiet_))
    if (!stop_.sleep_for(std::min<std::chrono::steady_clock::duration>(kLook, quiet_))) return;
}

}  // namespace watcher
