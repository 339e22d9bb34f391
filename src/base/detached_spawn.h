// Starting a long-running child that outlives the call: agent programs the
// plans and the squad run in the background and wait for on threads of
// their own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace base {

// Starts `argv` (found on PATH) in `cwd` as the leader of a new session, so
// one signal to its group reaches everything it starts, with standard input
// from /dev/null, standard output and error on the given descriptors, every
// other descriptor closed and exactly `env` as its environment. Does not
// wait. The error is posix_spawn's error number: callers word it their own
// way.
// With `own_session` false the child stays in the caller's process group
// and session: a helper that runs the real program on another's behalf
// keeps it within reach of the one signal sent to the helper's group.
std::expected<pid_t, int> spawn_detached(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                                         int stdout_fd, int stderr_fd, std::vector<std::string> env,
                                         bool own_session = true);

// Waits for the child `pid` until `deadline` and reaps it: its wait status,
// or none when the deadline came first (the child still runs) or it could
// not be waited for (`wait_error` then holds the errno; 0 at a deadline).
std::optional<int> wait_child_until(pid_t pid, std::chrono::steady_clock::time_point deadline, int& wait_error);

// Stops a child started by `spawn_detached` and everything it started: its
// group gets SIGTERM, then SIGKILL when it has not ended after `grace`; the
// child is reaped. Its wait status, or none when it could not be waited for.
std::optional<int> stop_child_group(pid_t pid, std::chrono::milliseconds grace);

}  // namespace base
