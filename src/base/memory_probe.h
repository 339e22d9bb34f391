// Notes of the process's resident memory at named steps of its work, for a
// bench to tell which step of a long-lived server raised its peak (the
// sampling from outside sees a high only when it falls on a sample). Off
// unless CVN_MEMORY_PROBE is set in the environment (read once): then each
// note is one log line with the resident size and the peak so far, as
// /proc/self/status gives them. Off, a note is one test of a flag.
//
// Thread-safe.
#pragma once

#include <string_view>

namespace base {

bool memory_probe_on();

// Logs `step` with the resident size and the peak so far, when on.
void note_memory(std::string_view step);

}  // namespace base
