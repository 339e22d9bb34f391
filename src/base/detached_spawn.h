// Starting a long-running child that outlives the call: agent programs the
// plans and the squad run in the background and wait for on threads of
// their own.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace base {

// Starts `argv` (found on PATH) in `cwd` as the leader of a new session, so
// one signal to its group reaches everything it starts, with standard input
// from /dev/null, standard output and error on the given descriptors, every
// other descriptor closed and exactly `env` as its environment. Does not
// wait. The error is posix_spawn's error number: callers word it their own
// way.
std::expected<pid_t, int> spawn_detached(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                                         int stdout_fd, int stderr_fd, std::vector<std::string> env);

}  // namespace base
