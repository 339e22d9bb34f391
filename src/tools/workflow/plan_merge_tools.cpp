// `code_plan_merge`, `code_plan_dry_merge`, `code_plan_delete` and
// `code_plan_archive`; see plan_tools.h.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/notifications.h"
#include "plan/lifecycle.h"
#include "plan/merge.h"
#include "plan/plan_files.h"
#include "plan/plan_store.h"
#include "plan/state_writer.h"
#include "plan/worktrees.h"
#include "tools/workflow/plan_tools.h"
#include "tools/workflow/workflow_arguments.h"

namespace handlers_plan {

namespace {

using handlers_workflow::error_text;
using handlers_workflow::string_arg;

bool mergeable(plan::SubPlanStatus status) {
  return status == plan::SubPlanStatus::InProgress || status == plan::SubPlanStatus::Completed;
}

// Records one landed merge at once, before its worktree and branch go: a
// run stopped after that (killed, the machine down) leaves a sub-plan that
// reads as merged, never one whose branch is gone while it still waits to
// be merged, which no later merge could finish.
base::Status record_merged(const std::filesystem::path& root, const std::string& plan_id, const std::string& name) {
  auto saved = plan::modify_plan(root, plan_id, [&](plan::Plan& plan) -> base::Status {
    if (plan::SubPlan* sub = plan.find_sub_plan(name)) {
      sub->status = plan::SubPlanStatus::Merged;
      sub->updated_at = plan::now_millis();
    }
    plan.updated_at = plan::now_millis();
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return {};
}

// The worktree is gone: the plan stops naming it.
base::Status record_worktree_removed(const std::filesystem::path& root, const std::string& plan_id,
                                     const std::string& name) {
  auto saved = plan::modify_plan(root, plan_id, [&](plan::Plan& plan) -> base::Status {
    if (plan::SubPlan* sub = plan.find_sub_plan(name)) sub->worktree_path.reset();
    return {};
  });
  if (!saved) return std::unexpected(saved.error());
  return {};
}

// A merged sub-plan whose worktree or branch an interrupted run left behind
// is tidied on the next merge, when nothing would be lost: its branch is
// part of the checked-out branch and its worktree holds no loose work.
void finish_merged_cleanup(const std::filesystem::path& root, const std::string& plan_id, const plan::SubPlan& sub) {
  const bool has_branch = plan::branch_exists(root, sub.branch);
  if (!has_branch && !sub.worktree_path) return;
  if (has_branch) {
    auto landed = plan::run_git(root, {"merge-base", "--is-ancestor", "refs/heads/" + sub.branch, "HEAD"});
    if (!landed || !landed->success()) return;
  }
  if (sub.worktree_path) {
    auto left = plan::uncommitted_work(*sub.worktree_path);
    if (!left || !left->empty()) return;
  }
  if (!has_branch) {
    // Only the folder is left to go; git keeps one that holds changes.
    std::error_code ec;
    if (std::filesystem::exists(*sub.worktree_path, ec))
      if (auto removed = plan::run_git(root, {"worktree", "remove", "--", *sub.worktree_path});
          !removed || !removed->success())
        return;
    (void)plan::run_git(root, {"worktree", "prune"});
    (void)record_worktree_removed(root, plan_id, sub.name);
    return;
  }
  if (plan::remove_worktree_and_branch(root, sub)) (void)record_worktree_removed(root, plan_id, sub.name);
}

std::string uncommitted_refusal(const plan::SubPlan& sub, const std::vector<std::string>& entries) {
  constexpr std::size_t kShown = 5;
  std::vector<std::string> shown(entries.begin(), entries.begin() + std::min(kShown, entries.size()));
  return fmt::format(
      "Sub-plan '{}' has {} uncommitted change(s) in its worktree {}: {}{}\nCommit them on branch {} (or discard "
      "them), then run code_plan_merge again. Nothing of '{}' was merged or removed.",
      sub.name, entries.size(), *sub.worktree_path, fmt::join(shown, ", "),
      entries.size() > kShown ? fmt::format(" … and {} more", entries.size() - kShown) : std::string(), sub.branch,
      sub.name);
}

// A merge that stops part-way has already changed the checked-out branch:
// the error says which sub-plans landed, or it reads as if nothing had.
std::string with_landed(std::string error, const std::vector<std::string>& landed) {
  if (landed.empty()) return error;
  return error + fmt::format("\nMerged by this call before it stopped: {}.", fmt::join(landed, ", "));
}

}  // namespace

ToolResult code_plan_merge(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  const auto author = string_arg(arguments, "commit_author");
  const std::filesystem::path root = plan::normalise_root(state.root);

  auto loaded = plan::load_plan(root, *plan_id);
  if (!loaded) return std::unexpected(error_text(loaded.error()));
  if (!*loaded) return std::unexpected(fmt::format("Plan '{}' not found", *plan_id));
  const plan::Plan plan = std::move(**loaded);
  auto order = plan::topo_order_sub_plans(plan.sub_plans);
  if (!order) return std::unexpected(error_text(order.error()));

  std::vector<std::string> merged;
  // A sub-plan an earlier call merged is done, not waiting to be completed:
  // listed as skipped it sent the agent to complete work that had landed.
  std::vector<std::string> merged_before;
  std::vector<std::string> skipped;
  for (const auto& name : *order) {
    const plan::SubPlan* sub = plan.find_sub_plan(name);
    if (sub && sub->status == plan::SubPlanStatus::Merged) {
      finish_merged_cleanup(root, plan.id, *sub);
      merged_before.push_back(name);
      continue;
    }
    if (!sub || !mergeable(sub->status)) {
      skipped.push_back(name);
      continue;
    }
    // A sub-plan marked completed by hand while its agent still runs: the
    // merge would take the branch as it is now and pull the worktree away
    // from under the agent.
    if (const auto pid = sub->worktree_path ? plan::agent_at_work(*sub) : std::nullopt) {
      (void)state_writer::write_state(root);
      return std::unexpected(with_landed(
          fmt::format("Sub-plan '{}' still has its agent (pid {}) at work in its worktree {}. Let it finish or stop "
                      "it, then run code_plan_merge again. Nothing of '{}' was merged or removed.",
                      name, *pid, *sub->worktree_path, name),
          merged));
    }
    // The worktree goes with a forced removal once the branch is merged:
    // work its agent left uncommitted would be lost without a word.
    if (sub->worktree_path) {
      auto left = plan::uncommitted_work(*sub->worktree_path);
      if (!left) return std::unexpected(with_landed(error_text(left.error()), merged));
      if (!left->empty()) {
        (void)state_writer::write_state(root);
        return std::unexpected(with_landed(uncommitted_refusal(*sub, *left), merged));
      }
    }
    mcp::notify_info(fmt::format("▶ Merging sub-plan [{}]...", name));
    if (auto ok = plan::merge_sub_plan(root, plan.id, *sub, author); !ok) {
      (void)state_writer::write_state(root);
      return std::unexpected(with_landed(error_text(ok.error()), merged));
    }
    merged.push_back(name);
    if (auto ok = record_merged(root, plan.id, name); !ok)
      return std::unexpected(with_landed(error_text(ok.error()), merged));
    // The worktree stays recorded when its removal failed, for a later
    // merge or delete to take away.
    auto removed = plan::remove_worktree_and_branch(root, *sub);
    if (!removed) {
      (void)state_writer::write_state(root);
      return std::unexpected(with_landed(error_text(removed.error()), merged));
    }
    if (auto ok = record_worktree_removed(root, plan.id, name); !ok)
      return std::unexpected(with_landed(error_text(ok.error()), merged));
  }

  bool all_merged = false;
  auto finished = plan::modify_plan(root, plan.id, [&](plan::Plan& current) -> base::Status {
    all_merged = std::all_of(current.sub_plans.begin(), current.sub_plans.end(),
                             [](const plan::SubPlan& s) { return s.status == plan::SubPlanStatus::Merged; });
    if (all_merged) current.status = plan::PlanStatus::Completed;
    current.updated_at = plan::now_millis();
    return {};
  });
  if (!finished) return std::unexpected(error_text(finished.error()));
  (void)state_writer::write_state(root);

  std::string text;
  if (!merged.empty()) text += fmt::format("Merged: {}\n", fmt::join(merged, ", "));
  if (!merged_before.empty()) text += fmt::format("Already merged: {}\n", fmt::join(merged_before, ", "));
  if (!skipped.empty()) text += fmt::format("Skipped (not completed): {}\n", fmt::join(skipped, ", "));
  text += all_merged ? "Plan fully merged and complete.\n"
                     : "Run code_plan_complete for remaining sub-plans, then code_plan_merge again.\n";
  return text;
}

ToolResult code_plan_dry_merge(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  auto report = plan::dry_merge_plan(plan::normalise_root(state.root), *plan_id);
  if (!report) return std::unexpected(error_text(report.error()));
  return *report;
}

ToolResult code_plan_delete(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  auto warnings = plan::delete_plan(plan::normalise_root(state.root), *plan_id);
  if (!warnings) return std::unexpected(error_text(warnings.error()));
  std::string text = fmt::format("Plan '{}' deleted.\n", *plan_id);
  if (!warnings->empty()) {
    text += "Warnings (manual cleanup may be needed):\n";
    for (const auto& warning : *warnings) text += fmt::format("  {}\n", warning);
  }
  return text;
}

ToolResult code_plan_archive(McpServerState& state, const nlohmann::json& arguments) {
  if (auto refusal = mcp::destructive_tool_guard(state)) return std::unexpected(*refusal);
  const auto plan_id = string_arg(arguments, "plan_id");
  if (!plan_id) return std::unexpected("Missing 'plan_id'");
  const auto reason = string_arg(arguments, "reason");
  const std::filesystem::path root = plan::normalise_root(state.root);
  if (auto ok = plan::archive_plan(root, *plan_id, reason); !ok) return std::unexpected(error_text(ok.error()));
  (void)state_writer::write_state(root);
  std::string text = fmt::format(
      "Plan '{0}' archived to .cvn/plans/archived/{0}.json. Worktrees and branches are untouched.", *plan_id);
  if (reason) text += fmt::format(" Reason: {}", *reason);
  return text;
}

}  // namespace handlers_plan
