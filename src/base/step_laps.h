// TEMPORARY: per-write step timers, printed when CVN_WRITE_STEPS is set.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace base {
// Each lap appends the milliseconds since the previous one, or since construction for the first,
// and print writes the collected line to stderr.
struct StepLaps {
  using Clock = std::chrono::steady_clock;
  bool on = std::getenv("CVN_WRITE_STEPS") != nullptr;
  Clock::time_point last = Clock::now();
  std::string line;
  void lap(const char* name) {
    if (!on) return;
    auto now = Clock::now();
    char buf[64];
    std::snprintf(buf, sizeof buf, " %s=%.1f", name, std::chrono::duration<double, std::milli>(now - last).count());
    line += buf;
    last = now;
  }
  void print(const char* what) {
    if (on) std::fprintf(stderr, "STEPS %s%s\n", what, line.c_str());
  }
};
// Returns a reference so that a caller can install its own timer for this thread. The pointer does
// not own it, and while null the free lap does nothing.
inline StepLaps*& current_laps() {
  thread_local StepLaps* laps = nullptr;
  return laps;
}
inline void lap(const char* name) {
  if (auto* laps = current_laps()) laps->lap(name);
}
}  // namespace base
