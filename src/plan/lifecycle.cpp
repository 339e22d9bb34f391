// The plan lifecycle; see lifecycle.h.
#include "plan/lifecycle.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "base/text.h"
#include "plan/claims.h"
#include "plan/failed_merge.h"
#include "plan/plan_files.h"
#include "plan/plan_store.h"
#include "plan/reconcile.h"
#include "plan/worktrees.h"
#include "records/file_name_id.h"

namespace plan {

namespace fs = std::filesystem;

base::Result<std::string> update_plan(const fs::path& root_in, const std::string& plan_id,
                                      const std::vector<SubPlanSpec>& specs,
                                      const std::optional<std::string>& worktree_root) {
  const fs::path root = normalise_root(root_in);
  // Names become branches, folders and log names: check them here too.
  for (const auto& spec : specs)
    if (auto ok = validate_sub_plan_name(spec.name); !ok) return std::unexpected(ok.error());
  auto lock = lock_plans(root);
  if (!lock) return std::unexpected(lock.error());
  auto loaded = load_plan(root, plan_id);
  if (!loaded) return std::unexpected(loaded.error());
  if (!loaded->has_value()) return base::fail("plan '{}' not found", plan_id);
  Plan& plan = **loaded;
  const Plan before = plan;
  std::vector<std::string> lines;
  for (const auto& spec : specs) {
    if (SubPlan* sub = plan.find_sub_plan(spec.name)) {
      sub->description = spec.description;
      sub->claimed_files = spec.claimed_files;
      sub->depends_on = spec.depends_on;
      sub->updated_at = now_millis();
      lines.push_back("updated: " + spec.name);
    } else {
      plan.sub_plans.push_back(SubPlan::create(plan.id, spec.name, spec.description, spec.claimed_files, spec.depends_on));
      lines.push_back("added: " + spec.name);
    }
  }
  // The tool's description speaks of removing sub-plans left out of the
  // list, but an update only updates and adds: say so for each one left
  // out, so that no caller takes it for gone (its worktree and branch stay,
  // and the plan is not merged whole while it is open).
  for (const auto& sub : before.sub_plans)
    if (std::ranges::none_of(specs, [&](const SubPlanSpec& spec) { return spec.name == sub.name; }))
      lines.push_back(fmt::format("kept: {} (not in the list; an update removes no sub-plan: code_plan_delete "
                                  "removes a whole plan)",
                                  sub.name));
  if (auto ok = check_sub_plan_count(plan.sub_plans.size()); !ok) return std::unexpected(ok.error());
  if (auto ok = check_claim_overlap(plan.sub_plans); !ok) return std::unexpected(ok.error());
  if (auto order = topo_order_sub_plans(plan.sub_plans); !order) return std::unexpected(order.error());
  // Saved with the new sub-plans before their worktrees are made, as a new
  // plan is: a server killed while git makes them leaves a plan that names
  // their branches, which code_plan_delete tears down. A failure here rolls
  // the worktrees back and the plan file is put back as it was.
  plan.updated_at = now_millis();
  if (auto ok = save_plan(root, plan); !ok) return std::unexpected(ok.error());
  if (auto ok = create_worktrees(root, plan, worktree_root); !ok) {
    if (auto restored = save_plan(root, before); !restored)
      return base::fail("{} (and the plan file could not be put back: {})", ok.error().one_line(),
                        restored.error().one_line());
    return std::unexpected(ok.error());
  }
  plan.updated_at = now_millis();
  if (auto ok = save_plan(root, plan); !ok) return std::unexpected(ok.error());
  return fmt::format("{}", fmt::join(lines, "\n"));
}

base::Status archive_plan(const fs::path& root, const std::string& plan_id, const std::optional<std::string>& reason) {
  if (!records::validate_file_name_id(plan_id, "plan id")) return base::fail("plan '{}' not found", plan_id);
  auto lock = lock_plans(root);
  if (!lock) return std::unexpected(lock.error());
  const fs::path active = plans_dir(root) / (plan_id + ".json");
  std::error_code ec;
  (void)fs::status(active, ec);
  if (ec) return base::fail("plan '{}' not found", plan_id);
  auto text = base::read_state_file(root, fs::path("plans") / (plan_id + ".json"));
  if (!text) return base::fail("failed to read plan: {}", text.error().one_line());
  auto plan = read_plan(*text);
  if (!plan) return base::fail("failed to parse plan: {}", plan.error().message());
  plan->archived_at = now_millis();
  plan->archive_reason = reason;
  if (auto made = base::make_state_folder(root, "plans/archived"); !made)
    return base::fail("failed to create archive dir: {}", made.error().one_line());
  if (auto ok = base::write_state_file(root, fs::path("plans/archived") / (plan_id + ".json"), plan_text(*plan)); !ok)
    return base::fail("failed to write archived plan: {}", ok.error().one_line());
  if (!fs::remove(active, ec) || ec) return base::fail("failed to remove original: {}", ec.message());
  return {};
}

namespace {

// The worktree goes with a forced removal: an agent's edits it never
// committed (and files it never added) would be gone without a trace, as no
// branch or reflog holds them. Such a worktree and its branch are kept, and
// the warning says what is there and how to remove it once it is dealt with.
std::optional<std::string> keep_uncommitted_worktree(const SubPlan& sub) {
  if (!sub.worktree_path) return std::nullopt;
  auto left = uncommitted_work(*sub.worktree_path);
  if (!left)
    return fmt::format("{}: worktree {} and branch {} kept: {}", sub.name, *sub.worktree_path, sub.branch,
                       left.error().one_line());
  if (left->empty()) return std::nullopt;
  constexpr std::size_t kShown = 5;
  const std::vector<std::string> shown(left->begin(), left->begin() + std::min(kShown, left->size()));
  return fmt::format(
      "{}: worktree {} kept with branch {}: it has {} uncommitted change(s): {}{}. Commit or discard them, then "
      "remove it with `git worktree remove {}` and `git branch -D {}`",
      sub.name, *sub.worktree_path, sub.branch, left->size(), fmt::join(shown, ", "),
      left->size() > kShown ? fmt::format(" … and {} more", left->size() - kShown) : std::string(),
      *sub.worktree_path, sub.branch);
}

// An agent still at work in the worktree (its process alive, or its waiter
// about to record its result) would go on writing into a folder that is
// gone and commit to a branch that is gone: its worktree and branch stay
// until it has ended.
std::optional<std::string> keep_worktree_of_running_agent(const SubPlan& sub) {
  if (!sub.worktree_path) return std::nullopt;
  const auto pid = agent_at_work(sub);
  if (!pid) return std::nullopt;
  return fmt::format(
      "{}: worktree {} kept with branch {}: its agent (pid {}) is still running. Stop it or let it finish, then "
      "remove it with `git worktree remove {}` and `git branch -D {}`",
      sub.name, *sub.worktree_path, sub.branch, *pid, *sub.worktree_path, sub.branch);
}

bool works_in(std::uint32_t pid, const fs::path& worktree) {
  std::error_code ec;
  const fs::path cwd = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "cwd", ec);
  if (ec) return false;
  const fs::path folder = fs::weakly_canonical(worktree, ec);
  if (ec) return false;
  auto [end, at] = std::mismatch(folder.begin(), folder.end(), cwd.begin(), cwd.end());
  return end == folder.end();
}

// Commits an agent made and nobody merged live on its branch alone: once
// it is deleted they are gone (the worktree's own history goes with it).
// Such a branch stays; its worktree, holding nothing uncommitted, still
// goes. A branch git cannot compare with HEAD stays too.
std::optional<std::string> keep_unmerged_branch(const fs::path& root, const SubPlan& sub) {
  if (!commit_of(root, sub.branch)) return std::nullopt;
  auto ahead = run_git(root, {"rev-list", "--count", "--end-of-options", "HEAD.." + sub.branch});
  std::string count = ahead && ahead->success() ? std::string(base::trim(base::lossy_utf8(ahead->stdout_text))) : "";
  if (count == "0") return std::nullopt;
  auto head = run_git(root, {"rev-parse", "--abbrev-ref", "HEAD"});
  std::string into = head && head->success() ? std::string(base::trim(base::lossy_utf8(head->stdout_text))) : "HEAD";
  const std::string why = count.empty() ? fmt::format("git could not compare it with {}", into)
                                         : fmt::format("it has {} commit(s) that {} does not", count, into);
  return fmt::format("{}: branch {} kept: {}. Merge it (git merge {}), or delete it with `git branch -D {}`", sub.name,
                     sub.branch, why, sub.branch, sub.branch);
}

}  // namespace

std::optional<std::uint32_t> agent_at_work(const SubPlan& sub) {
  if (!sub.dispatch_pid) return std::nullopt;
  if (sub.status == SubPlanStatus::Dispatched) {
    if (dispatch_stranded(*sub.dispatch_pid, sub.dispatch_log)) return std::nullopt;
    return sub.dispatch_pid;
  }
  // A waiter writes the exit code before it settles the sub-plan and lets
  // go of the log: a settled agent whose waiter has not ended yet is done.
  if (sub.dispatch_log && read_exit_code(*sub.dispatch_log)) return std::nullopt;
  if (sub.dispatch_log && dispatch_waiter_running(*sub.dispatch_log)) return sub.dispatch_pid;
  if (sub.worktree_path && pid_alive(*sub.dispatch_pid) && works_in(*sub.dispatch_pid, *sub.worktree_path))
    return sub.dispatch_pid;
  return std::nullopt;
}

base::Result<std::vector<std::string>> delete_plan(const fs::path& root_in, const std::string& plan_id) {
  const fs::path root = normalise_root(root_in);
  if (!records::validate_file_name_id(plan_id, "plan id"))
    return base::fail("plan '{}' not found (checked active and archived)", plan_id);
  auto lock = lock_plans(root);
  if (!lock) return std::unexpected(lock.error());
  std::error_code ec;
  fs::path rel = fs::path("plans") / (plan_id + ".json");
  fs::path file = plans_dir(root) / (plan_id + ".json");
  (void)fs::status(file, ec);
  if (ec) {
    rel = fs::path("plans/archived") / (plan_id + ".json");
    file = archived_plans_dir(root) / (plan_id + ".json");
    ec.clear();
    (void)fs::status(file, ec);
    if (ec) return base::fail("plan '{}' not found (checked active and archived)", plan_id);
  }
  auto text = base::read_state_file(root, rel);
  if (!text) return base::fail("failed to read plan {}: {}", plan_id, text.error().one_line());
  auto plan = read_plan(*text);
  if (!plan) return base::fail("failed to parse plan {}: {}", plan_id, plan.error().message());
  std::vector<std::string> warnings;
  for (const auto& sub : plan->sub_plans) {
    if (!sub.worktree_path && sub.status == SubPlanStatus::Merged) continue;
    if (auto kept = keep_worktree_of_running_agent(sub)) {
      warnings.push_back(std::move(*kept));
      continue;
    }
    if (auto kept = keep_uncommitted_worktree(sub)) {
      warnings.push_back(std::move(*kept));
      continue;
    }
    auto unmerged = keep_unmerged_branch(root, sub);
    if (auto ok = remove_worktree_and_branch(root, sub, unmerged.has_value()); !ok)
      warnings.push_back(fmt::format("{}: {}", sub.name, ok.error().message()));
    else if (unmerged)
      warnings.push_back(std::move(*unmerged));
  }
  if (!fs::remove(file, ec) || ec) return base::fail("failed to delete plan file: {}", ec.message());
  return warnings;
}

base::Result<std::optional<ReconcileReport>> reconcile_plan_report(const fs::path& root, const std::string& plan_id) {
  // Active or archived: reconcile_dispatched settles either.
  const auto load = [&]() -> base::Result<std::optional<Plan>> {
    auto active = load_plan(root, plan_id);
    if (!active || active->has_value()) return active;
    return load_archived_plan(root, plan_id);
  };
  auto before = load();
  if (!before) return std::unexpected(before.error());
  if (!before->has_value()) return base::fail("plan '{}' not found", plan_id);
  auto changed = reconcile_dispatched(root, plan_id);
  if (!changed) return std::unexpected(changed.error());
  if (!*changed) return std::optional<ReconcileReport>{};
  auto after = load();
  if (!after) return std::unexpected(after.error());
  if (!after->has_value()) return std::optional<ReconcileReport>{};
  ReconcileReport report{plan_id, (*after)->title, {}};
  const auto& old_subs = (*before)->sub_plans;
  const auto& new_subs = (*after)->sub_plans;
  for (size_t i = 0; i < std::min(old_subs.size(), new_subs.size()); ++i)
    if (old_subs[i].status != new_subs[i].status)
      report.changes.emplace_back(new_subs[i].name, std::string(display_name(new_subs[i].status)));
  if (report.changes.empty()) return std::optional<ReconcileReport>{};
  return std::optional<ReconcileReport>(std::move(report));
}

std::vector<ReconcileReport> reconcile_all_plans(const fs::path& root) {
  std::vector<ReconcileReport> reports;
  // The archived plans too: one archived while its agent ran still waits
  // for that agent's end.
  for (const char* rel : {"plans", "plans/archived"}) {
    std::error_code ec;
    auto folder = base::state_path(root, rel, base::StateAccess::Read);
    if (!folder) continue;
    fs::directory_iterator it(*folder, ec);
    if (ec) continue;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      if (it->path().extension() != ".json") continue;
      std::string stem = it->path().stem().string();
      if (!base::is_valid_utf8(stem)) continue;
      auto report = reconcile_plan_report(root, stem);
      if (report && report->has_value()) reports.push_back(std::move(**report));
    }
  }
  return reports;
}

}  // namespace plan
