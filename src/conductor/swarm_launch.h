// The swarm launch: a collision-free swarm plan executed. One worktree and
// branch per planned agent, each prepared for its coding agent, given its
// code graph and a status file, optionally started in its own window of
// the repository's tmux session, and the squad recorded in the roster
// `.conductor/swarm.json`. Problems with one agent become lines of the
// report, never a failure of the launch.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "conductor/conductor_records.h"

namespace conductor {

// The shell command line that starts `backend` with `prompt` as one
// single-quoted word.
std::string agent_command(std::string_view backend, std::string_view prompt);

// The fixed directive, the group-chat instructions for `window`, then the task.
std::string agent_prompt(std::string_view window, std::string_view task);

struct LaunchRequest {
  std::filesystem::path root;
  std::string feature;
  std::string backend = "claude";
  std::string base_ref = "HEAD";
  std::size_t max_agents = 4;
  bool launch = false;
};

// Plans, then launches the plan; the report text.
base::Result<std::string> launch_swarm(const LaunchRequest& request);
// Launches an already made plan.
base::Result<std::string> launch_plan(const LaunchRequest& request, const SwarmPlan& plan);

}  // namespace conductor
