// Swarm planning: a feature split into subtasks, each given a branch
// "agent/<slug>" and a worktree folder, with every symbol a subtask lists
// after an earlier listing flagged as a collision. Nothing is created.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "conductor/conductor_records.h"

namespace conductor {

// CVN_SQUAD_WORKTREE_DIR when set and not blank (a relative value taken
// against the working folder once, here), else <root>/.conductor/worktrees.
std::filesystem::path swarm_worktree_base(const std::filesystem::path& root);

// The plan of already decomposed subtasks.
SwarmPlan plan_from_subtasks(const std::filesystem::path& root, std::string_view feature,
                             std::vector<Subtask> subtasks);

base::Result<SwarmPlan> plan_swarm(const std::filesystem::path& root, std::string_view feature, std::size_t max_agents);

// The dry-run text of a plan.
std::string format_swarm_plan(const SwarmPlan& plan);

}  // namespace conductor
