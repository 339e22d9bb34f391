/*
 * Derives the paths from the daemon's own run_folder and project_key, so HOME and CVN_CACHE_ROOT
 * must match the daemon's to find its files.
 */
#include "workspace/daemon_probe_paths.h"

#include "workspace/daemon_files.h"

namespace hook_cmd {

DaemonProbePaths daemon_state_paths(const std::filesystem::path& root) {
  const std::filesystem::path folder = workspace::daemon::run_folder();
  const std::string key = workspace::daemon::project_key(root);
  return {workspace::daemon::health_path(root), folder / (key + ".restart.json"),
          folder / (key + ".probe-state.json")};
}

}  // namespace hook_cmd
