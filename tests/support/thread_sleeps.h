// How often a thread of this process has gone to sleep, for tests of work
// that must wait asleep rather than look again every few ms: each look of
// a sleeping thread is one more wake-up, and on a machine with more work
// than processors each wake-up waits for one beside the work that counts.
//
// Threads: any thread may ask about any other of the process.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testing_support {

inline pid_t this_thread_id() { return ::gettid(); }

// The thread's voluntary context switches (each sleep it ended), -1 once
// it is gone.
inline long thread_sleeps(pid_t thread) {
  std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
  constexpr std::string_view kField = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(kField)) return std::stol(line.substr(kField.size()));
  return -1;
}

}  // namespace testing_support
