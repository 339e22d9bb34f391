#include "conductor/swarm_plan.h"

#include <cstdlib>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "conductor/branch_routines.h"
#include "conductor/feature_planning.h"

namespace conductor {

std::filesystem::path swarm_worktree_base(const std::filesystem::path& root) {
  if (const char* dir = std::getenv("CVN_SQUAD_WORKTREE_DIR"); dir && !base::trim_white_space(dir).empty()) {
    std::filesystem::path base(dir);
    if (base.is_relative()) {
      std::error_code ec;
      auto absolute = std::filesystem::absolute(base, ec);
      if (!ec) return absolute.lexically_normal();
    }
    return base;
  }
  return root / ".conductor" / "worktrees";
}

SwarmPlan plan_from_subtasks(const std::filesystem::path& root, std::string_view feature,
                             std::vector<Subtask> subtasks) {
  SwarmPlan plan{std::string(feature), true, {}};
  std::filesystem::path base = swarm_worktree_base(root);
  std::set<std::string> seen;
  for (auto& subtask : subtasks) {
    std::string slug = slugify(subtask.title);
    SwarmPlanItem item;
    item.branch = "agent/" + slug;
    item.worktree = base::lossy_utf8((base / slug).string());
    for (const auto& symbol : subtask.symbols) {
      if (!seen.insert(symbol).second) item.overlaps.push_back(symbol);
    }
    item.subtask = std::move(subtask);
    plan.items.push_back(std::move(item));
  }
  return plan;
}

base::Result<SwarmPlan> plan_swarm(const std::filesystem::path& root, std::string_view feature,
                                   std::size_t max_agents) {
  auto subtasks = decompose_feature(root, feature, std::max<std::size_t>(max_agents, 1));
  if (!subtasks) return base::fail(subtasks.error());
  return plan_from_subtasks(root, feature, std::move(*subtasks));
}

std::string format_swarm_plan(const SwarmPlan& plan) {
  std::string out =
      fmt::format("Swarm plan for \"{}\" \u2014 {} agent(s) [DRY RUN \u2014 no worktrees/agents created]\n",
                  plan.feature, plan.items.size());
  std::size_t collisions = 0;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const SwarmPlanItem& item = plan.items[i];
    out += fmt::format("\n  Agent {}: {}\n", i + 1, item.subtask.title);
    out += fmt::format("    branch:   {}\n", item.branch);
    out += fmt::format("    worktree: {}\n", item.worktree);
    if (!item.subtask.symbols.empty()) out += fmt::format("    claims:   {}\n", fmt::join(item.subtask.symbols, ", "));
    if (!item.subtask.files.empty()) out += fmt::format("    files:    {}\n", fmt::join(item.subtask.files, ", "));
    if (!item.overlaps.empty()) {
      out +=
          fmt::format("    \u26a0 COLLISION: {} already claimed by an earlier agent\n", fmt::join(item.overlaps, ", "));
    }
    collisions += item.overlaps.size();
  }
  if (collisions > 0) {
    out += fmt::format("\n\u26a0 {} symbol collision(s) \u2014 those subtasks must serialize or be re-split.\n",
                       collisions);
  } else {
    out += "\n\u2713 No symbol collisions \u2014 these agents can run in parallel.\n";
  }
  return out;
}

}  // namespace conductor
