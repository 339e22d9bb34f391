// The files through which the agent hooks watch a project's daemon: the
// daemon's own health file and the hook's restart record and last reported
// state, all in the daemon's run folder under the daemon's project key.
#pragma once

#include <filesystem>

namespace hook_cmd {

struct DaemonProbePaths {
  std::filesystem::path health;       // <key>.health.json, written by the daemon
  std::filesystem::path restart;      // <key>.restart.json
  std::filesystem::path probe_state;  // <key>.probe-state.json
};

// For a project root as the launcher names it (canonical when it resolves).
DaemonProbePaths daemon_state_paths(const std::filesystem::path& root);

}  // namespace hook_cmd
