// Tests stand for what takes seconds or minutes only on a large tree (a
// branch switch's take-in, a look for changes, a whole read of the node
// list) with a number of milliseconds more, named by an environment
// variable (CVN_SLOW_...). One reading rule for all of them.
#pragma once

#include <chrono>

namespace base {

// The milliseconds `variable` holds: a positive whole number, else none.
// Read at each use (each costs far less than the step it slows).
std::chrono::milliseconds added_test_time(const char* variable);

// Sleeps for the time `variable` adds, if any.
void stand_for_slow_step(const char* variable);

}  // namespace base
