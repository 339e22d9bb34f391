// The dispatch watcher of `cvn watch`: one pass after another, it settles
// dispatched sub-plans whose agent has ended (from the exit file beside the
// log, else "stranded" when the process is gone), rewrites the project
// state file and queues a notification for every failure.
#pragma once

#include <filesystem>

namespace plan {

// One pass; true when any sub-plan was dispatched (the activity flag).
bool dispatch_watcher_pass(const std::filesystem::path& root);

// Passes forever: 2 s apart while anything is dispatched, else 5 s.
[[noreturn]] void dispatch_watcher_loop(const std::filesystem::path& root);

// Starts `dispatch_watcher_loop` on a detached thread named
// "dispatch-watcher"; a thread that cannot start is ignored.
void spawn_dispatch_watcher(const std::filesystem::path& root);

}  // namespace plan
