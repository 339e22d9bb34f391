// Timing of a server's start and of its first calls: the moments its
// threads pass (the graph opened, the change check begun and ended, the
// kept copies mapped and checked, a call's waits and its answer), each told
// on stderr as it happens with the seconds since the process began, and,
// for a step, its time on a processor, its time ready to run but waiting
// for one, and its page faults. That tells a slow first call waiting for
// a lock apart from one starved of a processor or faulting a cold file in.
// Off unless CVN_START_TRACE is set in the environment (read once): off,
// a mark or a step is one test of that flag and the clock is never read.
//
// Thread-safe: each line is written whole.
#pragma once

#include <string_view>

#include "base/edit_trace.h"

namespace start_trace {

bool enabled();

// Tells `what` happened now, on the calling thread.
void mark(std::string_view what);

// A step from its construction to its end, told when it ends with its
// length and the calling thread's processor time, wait and page faults
// meanwhile.
class Step {
 public:
  explicit Step(std::string_view what);
  ~Step();
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

 private:
  std::string_view what_;
  edit_trace::Clock::time_point from_{};
  edit_trace::ThreadTimes times_at_start_{};
};

}  // namespace start_trace
