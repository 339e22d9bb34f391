// Opening the merge dialog, collecting its check and merging; see
// merge_dialog.h and squad_app.h.
#include "squad_ui/squad_app.h"

#include <fmt/format.h>

#include "base/process.h"
#include "base/text.h"
#include "conductor/branch_routines.h"
#include "memory/local_memory.h"
#include "memory/local_memory_import.h"
#include "memory/project_namespace.h"
#include "plan/failed_merge.h"
#include "squad_ui/git_run.h"
#include "squad_ui/squad_ops.h"
#include "squad_ui/tool_names.h"
#include "squad/agent_runs.h"
#include "squad/worktree_state.h"

namespace squad_tui {
namespace {

// The memory namespaces of the fold: the agent's (its worktree's) and the
// project's, each keyed by its real path.
struct FoldNamespaces {
  std::string agent;
  std::string project;
  bool usable() const { return !agent.empty() && agent != project; }
};

FoldNamespaces fold_namespaces(const std::string& worktree, const std::filesystem::path& root) {
  if (worktree.empty() || root.empty()) return {};
  auto agent = local_memory::project_namespace(worktree);
  auto project = local_memory::project_namespace(root);
  if (!agent || !project) return {};
  return {*agent, *project};
}

std::uint64_t memories_to_fold(const MergeDialog& dialog, const std::filesystem::path& root) {
  auto names = fold_namespaces(dialog.worktree, root);
  if (!names.usable()) return 0;
  auto entries = local_memory::load_entries(names.agent);
  if (!entries) return 0;
  auto imported = local_memory::existing_source_ids(names.project);
  std::uint64_t count = 0;
  for (const auto& entry : *entries)
    if (!imported.contains(entry.id)) ++count;
  return count;
}

// The "⚠" line of a switch back that failed: the merge result stands, but
// the user's checkout is not where it was.
std::string switch_back_failure(const GitRun& run, const std::string& wanted, const std::string& left) {
  std::string reason = run.started ? first_line(run.err) : run.start_error;
  return fmt::format("⚠ couldn't switch back to {}: {} — {} is still checked out", wanted, reason, left);
}

}  // namespace

void SquadApp::open_merge() {
  if (!has_focus()) {
    toast = "no agent to merge";
    return;
  }
  const auto agent = agents[focus];
  if (agent.branch.empty()) {
    toast = "agent has no branch to merge";
    return;
  }
  // Roster names reach git as arguments: one that starts with "-" would be
  // read as an option, so the dialog refuses it.
  if (agent.branch.starts_with('-') || agent.worktree.starts_with('-')) {
    toast = "agent branch " + agent.branch + " cannot be merged: it reads as a git option";
    return;
  }
  MergeDialog dialog;
  dialog.branch = agent.branch;
  dialog.worktree = agent.worktree;
  dialog.title = agent.title;
  dialog.window = agent.window;
  dialog.default_branch = conductor::default_branch(root);
  dialog.current_branch = current_branch(root).value_or(dialog.default_branch);
  dialog.ahead = ahead_count(root, dialog.default_branch, dialog.branch);
  dialog.conflict_files = merge_tree_conflicts(root, dialog.default_branch, dialog.branch);
  dialog.memories = memories_to_fold(dialog, root);
  if (!dialog.worktree.empty()) dialog.dirty = squad::holds_agent_work(dialog.worktree);
  close_merge();
  merge = std::move(dialog);
  mode = InputMode::MergeConfirm;
  merge->start_check(root);
}

void SquadApp::poll_merge_check() {
  if (merge) merge->poll_check();
}

void SquadApp::merge_focused() {
  if (!merge) return;
  if (merge->result_lines) {
    close_merge();
    return;
  }
  auto& dialog = *merge;
  if (dialog.conflict_files) return;
  if (std::holds_alternative<GateRunning>(dialog.gate)) return;
  if (std::holds_alternative<GateConflicts>(dialog.gate) && !dialog.override_armed) {
    dialog.override_armed = true;
    return;
  }
  const std::filesystem::path repo = git_folder_text(root);
  const std::string target = dialog.target();
  std::vector<std::string> report;
  bool ok = false;
  bool switched = false;
  auto finish = [&] {
    dialog.result_lines = std::move(report);
    dialog.result_ok = ok;
  };

  // A merge the user has in progress is theirs to conclude: merging over it
  // fails, and aborting that failure would throw away their resolution,
  // staged files included.
  if (plan::merge_in_progress(root)) {
    report.push_back("merge blocked: a merge is already in progress in " + root.string() +
                     " — conclude it (git commit) or abort it (git merge --abort), then merge again");
    finish();
    return;
  }

  if (!dialog.into_current && dialog.current_branch != target) {
    auto checkout = git_run(repo, {"checkout", target});
    if (!checkout.ok()) {
      report.push_back("couldn't switch to " + target + ": " + (checkout.started ? first_line(checkout.err) : ""));
      finish();
      return;
    }
    switched = true;
  }

  const auto merging = plan::commit_of(root, dialog.branch);
  auto merged = git_run(repo, {"merge", "--no-edit", dialog.branch});
  if (!merged.ok()) {
    std::string reason = merged.started ? first_line(merged.err) : std::string("merge failed");
    // Only the merge this dialog started is aborted, and only when it
    // stopped midway: a refused merge leaves nothing of its own to undo.
    base::ProcessOutput output{.exit_code = merged.exit_code, .stdout_text = merged.out, .stderr_text = merged.err};
    auto failed = plan::settle_failed_merge(root, output, merging);
    if (failed.was_mid_merge && !failed.aborted) reason += " (the checkout is left mid-merge: " + failed.abort_error + ")";
    report.push_back("merge blocked: " + reason);
    if (switched) {
      auto back = git_run(repo, {"checkout", dialog.current_branch});
      if (!back.ok()) report.push_back(switch_back_failure(back, dialog.current_branch, target));
    }
    finish();
    return;
  }
  std::optional<std::string> switch_back_line;
  if (switched) {
    auto back = git_run(repo, {"checkout", dialog.current_branch});
    if (!back.ok()) switch_back_line = switch_back_failure(back, dialog.current_branch, target);
  }

  std::uint64_t folded = 0;
  auto names = fold_namespaces(dialog.worktree, root);
  if (names.usable()) {
    auto entries = local_memory::load_entries(names.agent);
    if (entries && !entries->empty()) {
      auto counts = local_memory::import_entries(names.agent, names.project, *entries);
      if (counts) folded = counts->imported;
    }
  }

  bool retired = false;
  std::string kept_line = "worktree kept (uncommitted)";
  // The agent may go on working after the merge: a turn still running
  // writes into the worktree, and a commit made since the merge began is
  // in the branch alone. Either keeps the worktree and branch.
  const auto tip = plan::commit_of(root, dialog.branch);
  const bool landed = tip && git_run(repo, {"merge-base", "--is-ancestor", *tip, target}).ok();
  if (!dialog.worktree.empty() && squad::running_agent_pid(root, dialog.window)) {
    kept_line = "worktree + branch kept: @" + dialog.window + " is still running";
  } else if (!dialog.worktree.empty() && !landed) {
    kept_line = "worktree + branch kept: " + dialog.branch + " has commits made since the merge began";
  } else if (!dialog.worktree.empty()) {
    // The files the squad wrote into the worktree are untracked, and git
    // refuses to remove a worktree holding untracked files without
    // --force: it is forced only when nothing else is there.
    const bool work = squad::holds_agent_work(dialog.worktree);
    std::vector<std::string> args = {"worktree", "remove"};
    if (!work) args.push_back("--force");
    args.push_back("--");
    args.push_back(dialog.worktree);
    auto removed = git_run(repo, args);
    if (removed.ok()) {
      retired = true;
      // Deleted only while it still names the merged commit, so a commit
      // that came meanwhile keeps its branch.
      if (!dialog.branch.empty()) git_run(repo, {"update-ref", "-d", "refs/heads/" + dialog.branch, *tip});
    } else if (!work) {
      kept_line = "worktree kept: " + (removed.started ? first_line(removed.err) : removed.start_error);
    }
  }
  git_run(repo, {"worktree", "prune"});
  if (retired) [[maybe_unused]] auto removed = squad_ops().remove_agent(root, dialog.window);

  report.push_back(fmt::format("✓ {} commit(s) merged → {}", dialog.ahead, target));
  if (folded > 0) report.push_back(fmt::format("⌥ {} memories folded in", folded));
  report.push_back(retired ? "∅ worktree + branch retired" : kept_line);
  if (switch_back_line) report.push_back(*switch_back_line);
  ok = true;
  finish();
  toast = "merged @" + dialog.window;
  focus = 0;
  scroll = 0;
  refresh();
}

}  // namespace squad_tui
