// The project state file `.cvn/state.json`: a snapshot, for readers outside
// the server, of the plans still active with the dispatch state of each
// sub-plan, and the queue of notifications about dispatched agents.
//
// It is rebuilt from the plan files on every write; only the notification
// queue is carried over from the previous file. Each write replaces the
// file by a rename, so a reader sees either the old or the new whole file,
// and writers take turns under the lock `.cvn/state.lock`, so a
// notification queued by one writer is never dropped by another's rewrite.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace state_writer {

// Rebuilds and replaces `<root>/.cvn/state.json`, creating `.cvn` first.
base::Status write_state(const std::filesystem::path& root);

// Appends one notification to the state file's queue (creating the file
// when missing), under the same lock as `write_state`.
base::Status queue_notification(const std::filesystem::path& root, const nlohmann::json& notification);

// "%Y-%m-%dT%H:%M:%SZ" in UTC, milliseconds dropped; a moment after the
// year 262143 gives the epoch.
std::string format_utc_millis(std::uint64_t millis);

// The state file's path for a project root.
std::filesystem::path state_path(const std::filesystem::path& root);

}  // namespace state_writer
