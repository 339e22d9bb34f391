// Reconciliation of dispatched sub-plans: a sub-plan left `Dispatched`
// (its dispatcher ended, or its settling write was lost) is settled from
// the exit-code file beside its log, else from the process table.
//
// A process that is gone without leaving an exit code did not report
// success: it is settled as Failed, never as Completed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace plan {

// The exit-code file of a dispatch log: its extension replaced by "exit".
std::filesystem::path exit_file_for(const std::filesystem::path& log);
// The code in the log's `.exit` file (trimmed decimal, optional sign), or
// nothing when it is missing, unreadable or not one 32-bit number.
std::optional<std::int32_t> read_exit_code(const std::string& log_path);
// True when /proc/<pid>/status exists and its State line is not a zombie.
bool pid_alive(std::uint32_t pid);

// The waiter of a background dispatch holds a lock on the dispatch log from
// before the agent starts until it has written the exit code and settled the
// sub-plan: an agent that is gone while its waiter still runs has a result
// on the way and is not stranded.
// The lock's holder: an open descriptor of the log (closed with the
// process), or -1 when the log cannot be opened.
int hold_dispatch_log(const std::filesystem::path& log);
// True when a waiter holds the log's lock.
bool dispatch_waiter_running(const std::string& log_path);
// True when a dispatched agent is gone with no result to come: its process
// is gone and no waiter holds its log.
bool dispatch_stranded(std::uint32_t pid, const std::optional<std::string>& log_path);

// Settles the plan's dispatched sub-plans under the store lock: true when
// it changed and saved the plan, false when nothing changed or there is no
// such plan.
base::Result<bool> reconcile_dispatched(const std::filesystem::path& root, const std::string& plan_id);

}  // namespace plan
