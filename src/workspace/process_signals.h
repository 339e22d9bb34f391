// Reading pid files and stopping the program's own processes by pid.
//
// A pid read from a file is trusted only after /proc shows a cvn process of
// the same user whose command line names the project: a stale file whose
// pid the system has since given to an unrelated program is never
// signalled.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace workspace {

// Trimmed decimal text (one optional leading "+") between 1 and 2^31-1.
std::optional<pid_t> parse_pid(std::string_view text);
std::optional<pid_t> read_pid_file(const std::filesystem::path& file);

// Signal 0 reaches the process, and it has not ended (a zombie has).
bool process_exists(pid_t pid);

// The process's command-line words from /proc/<pid>/cmdline, and its uid.
std::vector<std::string> process_command_line(pid_t pid);

// A process of our uid whose first word ends in "cvn" and one of whose
// words is exactly the project root.
bool is_cvn_process_of(pid_t pid, const std::filesystem::path& root);

struct LivePid {
  bool alive = false;
  pid_t pid = 0;
};
// `.cvn/cvn.pid` of the project, alive only when it is one of our cvn
// processes of this project.
LivePid read_live_pid(const std::filesystem::path& root);

// SIGTERM, then up to `grace` for the process to go, then SIGKILL.
void terminate_pid(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(2));

// Waits up to `bound` for the process to end; true when it did (one that has
// ended and waits for its parent's reaping counts as gone).
bool wait_until_gone(pid_t pid, std::chrono::milliseconds bound);

// Stops a process of the program that may be writing to the project at
// `root`: SIGTERM, up to `grace` for it to end by itself (it finishes the
// requests it is serving, and with them their writes), and only then
// SIGKILL, taken while this process holds the project's writer lock, so an
// edit in progress there is finished first and never torn. True when the
// process is gone at the end.
bool terminate_between_writes(pid_t pid, const std::filesystem::path& root, std::chrono::milliseconds grace);

// Stops the project's recorded watcher (when it is ours) and removes its pid
// file; true when a watcher was stopped.
bool kill_watch_process(const std::filesystem::path& root);

// Removes the pid file only when it names this process.
void remove_own_pid_file(const std::filesystem::path& file);

// Writes our own pid as decimal digits without a line end; errors ignored.
void write_own_pid_file(const std::filesystem::path& file);

// The same for a pid file `name` of the project's `.cvn` folder, which is
// read and written like every file there (no link followed).
std::optional<pid_t> read_state_pid_file(const std::filesystem::path& root, std::string_view name);
void write_own_state_pid_file(const std::filesystem::path& root, std::string_view name);

}  // namespace workspace
