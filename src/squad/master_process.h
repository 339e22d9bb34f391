// The master supervisor's per-user files, in the private run folder
// (`workspace::daemon::run_folder()`: 0700, ours, never a shared /tmp):
// its pid file, its hook-event socket and the lock one supervisor per squad
// holds for its whole life.
//
// A pid from the pid file counts only when it is a live `cvn squad master`
// process of our user: a stale file whose pid now belongs to someone else,
// or "0"/"-1", is never signalled.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace squad {

std::filesystem::path master_pid_path(std::string_view session);
std::filesystem::path master_socket_path(std::string_view session);
std::filesystem::path master_lock_path(std::string_view session);

// True when the process's command line is a cvn `squad master` of ours.
bool is_master_process(pid_t pid);
// The pid the file names when it is such a process.
std::optional<pid_t> master_pid(const std::filesystem::path& pid_file);
// Whether the supervisor the pid file names is alive.
bool pid_alive(const std::filesystem::path& pid_file);

}  // namespace squad
