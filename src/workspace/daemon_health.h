// The daemon's health file, rewritten by a heartbeat every 15 seconds, the
// one-line status summary read from it, and the daemon's nice value.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace workspace {

struct DaemonHealth {
  std::uint32_t pid = 0;
  std::string version;
  std::string cwd;
  std::int64_t started_at = 0;
  std::int64_t uptime_s = 0;
  std::int64_t last_heartbeat_at = 0;
  std::optional<std::int64_t> last_tool_call_at;
};

std::string health_json(const DaemonHealth& health);

// Through a ".tmp" sibling and a rename: readers never see half a record.
base::Status write_health_file(const std::filesystem::path& health_file, const DaemonHealth& health);

// Starts the detached heartbeat thread for the life of the process; the
// first record is written at once. `last_tool_call` is read atomically.
void start_heartbeat(const std::filesystem::path& root, std::string version,
                     const std::atomic<std::int64_t>& last_tool_call);

std::optional<std::int64_t> read_last_tool_call(const std::filesystem::path& root);

// "cvn ok v<version>", "cvn stale <age>" or "cvn down".
std::string status_summary(const std::filesystem::path& root);
std::string status_summary_at(const std::filesystem::path& health_file, std::int64_t now);

// CV_DAEMON_NICE (default 10; 0 leaves the priority alone).
void apply_daemon_nice();

std::int64_t unix_now();

}  // namespace workspace
