// The idle watchdog of a stdio server: after the time-out with no request
// it announces the end on standard error, removes the pid file and ends
// the process with status 0; within the last 300 seconds it warns once per
// approach. Measured from the start of the latest request.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "mcp/activity_signal.h"

namespace mcp {

inline constexpr std::uint64_t default_idle_timeout_secs = 14400;
inline constexpr std::chrono::seconds idle_warning_lead{300};

// `CV_IDLE_TIMEOUT_SECS`: an optional "+" and digits; otherwise 14400.
std::uint64_t idle_timeout_from_env();

// One pass of the watchdog: what to do now that `elapsed` has passed
// since the latest request.
struct WatchdogStep {
  bool shut_down = false;
  std::optional<std::uint64_t> warn_seconds_left;  // print the warning with this
  std::chrono::steady_clock::duration sleep{};
};
WatchdogStep watchdog_step(std::chrono::seconds timeout, std::chrono::steady_clock::duration elapsed);

// Starts the watchdog on a detached thread; the signal must live for ever.
void start_idle_watchdog(std::uint64_t timeout_secs, std::filesystem::path pid_file, const ActivitySignal& activity);

}  // namespace mcp
