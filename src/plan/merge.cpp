// Dry merge and merge of sub-plans; see merge.h.
#include "plan/merge.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.h"
#include "plan/failed_merge.h"
#include "plan/interrupted_dry_merge.h"
#include "plan/plan_files.h"
#include "plan/plan_store.h"
#include "plan/worktrees.h"
#include "workspace/file_lock.h"

namespace plan {

namespace fs = std::filesystem;

namespace {

// Git's output may hold bytes that are not UTF-8, so it is converted before it is trimmed; the
// result can go straight into messages and reports.
std::string trimmed(const std::string& text) { return std::string(base::trim(base::lossy_utf8(text))); }

// Makes the plans folder first, because the lock file lives inside it. Both merges keep the
// returned lock in a local until they return, so a second one in the same project cannot move HEAD
// in between.
base::Result<workspace::FileLock> lock_merges(const fs::path& root) {
  if (auto folder = checked_plans_dir(root); !folder)
    return base::fail("failed to create plans dir: {}", folder.error().one_line());
  return workspace::FileLock::acquire_state(root, "plans/.merge.lock");
}

// A line of 34 box-drawing characters, each three bytes in UTF-8.
std::string rule() {
  std::string out;
  for (int i = 0; i < 34; ++i) out += "\u2500";
  return out;
}

// First `count` characters (not bytes) of a UTF-8 text.
std::string first_chars(const std::string& text, size_t count) {
  // The maximum with 1 keeps the walk moving where no valid sequence starts, and the final minimum
  // covers a last sequence cut short by the end of the text. With a two-byte letter followed by
  // "xy" and a count of 2, `at` goes 0, 2, 3, so three bytes are returned.
  size_t at = 0;
  for (size_t n = 0; n < count && at < text.size(); ++n) at += std::max<size_t>(1, base::utf8_sequence_length(text, at));
  return text.substr(0, std::min(at, text.size()));
}

// One line of the dry-merge report. Skipped sub-plans get a row too, with `conflict` false, so
// they do not count towards the verdict at the end.
struct Row {
  std::string name;
  bool conflict = false;
  std::string detail;
};

}  // namespace

// Merges the branches one after another on a scratch branch, so each is tried on top of those that
// went in cleanly before it. A conflict is a row of the report, not an error; errors mean that the
// trial itself could not be run or undone. Once the scratch branch is checked out, each way out
// goes through `clean_up`.
base::Result<std::string> dry_merge_plan(const fs::path& root_in, const std::string& plan_id) {
  const fs::path root = normalise_root(root_in);
  auto loaded = load_plan(root, plan_id);
  if (!loaded) return std::unexpected(loaded.error());
  if (!loaded->has_value()) return base::fail("plan '{}' not found", plan_id);
  const Plan& plan = **loaded;
  // Ordered before the lock is taken and git is touched, so a plan that cannot be ordered fails
  // with the checkout unchanged.
  auto order = topo_order_sub_plans(plan.sub_plans);
  if (!order) return std::unexpected(order.error());
  auto lock = lock_merges(root);
  if (!lock) return std::unexpected(lock.error());
  // Has to come before HEAD is read: after an interrupted run the checkout may still be on a
  // scratch branch, which would then be recorded as the place to return to.
  auto recovered = recover_interrupted_dry_merge(root);
  if (!recovered) return std::unexpected(recovered.error());

  auto head = run_git(root, {"rev-parse", "--abbrev-ref", "HEAD"});
  if (!head) return base::fail("failed to get HEAD: {}", head.error().one_line());
  const std::string start_branch = trimmed(head->stdout_text);
  // A detached start reads "HEAD": the commit itself is where to return.
  auto commit = run_git(root, {"rev-parse", "--verify", "HEAD"});
  if (!commit) return base::fail("failed to get HEAD: {}", commit.error().one_line());
  if (!commit->success()) return base::fail("failed to get HEAD: {}", trimmed(commit->stderr_text));
  const std::string start_commit = trimmed(commit->stdout_text);
  const bool detached = start_branch == "HEAD" || start_branch.empty();
  // Returning by branch name keeps HEAD attached to the branch; checking out its commit instead
  // would leave the user detached.
  const std::string return_to = detached ? start_commit : start_branch;

  auto status = run_git(root, {"status", "--porcelain"});
  if (!status) return base::fail("failed to check git status: {}", status.error().one_line());
  std::vector<std::string> affected;
  // Untracked files are counted only for the message and do not stop the trial.
  size_t untracked = 0;
  const std::string status_text = base::lossy_utf8(status->stdout_text);
  for (auto line : base::split_lines(status_text)) {
    if (line.empty()) continue;
    if (line.starts_with("??")) {
      ++untracked;
      continue;
    }
    affected.emplace_back(base::trim(line));
  }
  if (!affected.empty()) {
    // At most three entries are named: with five modifications the message shows three and "and 2
    // more".
    std::vector<std::string> shown(affected.begin(), affected.begin() + std::min<size_t>(3, affected.size()));
    return base::fail(
        "Working tree has {} uncommitted modification(s) \u2014 stash or commit before dry-merging. Affected: {}{}.{}",
        affected.size(), fmt::join(shown, ", "),
        affected.size() > 3 ? fmt::format(" \u2026 and {} more", affected.size() - 3) : std::string(),
        untracked > 0 ? fmt::format(" ({} untracked file(s) present but do not block this check.)", untracked)
                      : std::string());
  }

  // Uses the first eight bytes of the id, or all of a shorter one. A leftover branch of that name
  // is deleted first, since `checkout -b` refuses an existing branch; having none to delete is the
  // normal case, so that result is ignored.
  const std::string scratch = std::string(kDryMergeBranchPrefix) + plan_id.substr(0, 8);
  (void)run_git(root, {"branch", "-D", "--", scratch});
  // Written before the checkout, so a process that dies at any later point leaves a record of
  // where to return. If it cannot be written, HEAD has not moved yet.
  if (auto noted = note_dry_merge_start(root, scratch, return_to, start_commit); !noted)
    return std::unexpected(noted.error());
  auto created = run_git(root, {"checkout", "-b", scratch});
  if (!created || !created->success()) {
    forget_dry_merge(root);
    return base::fail("failed to create temp branch: {}",
                      created ? trimmed(created->stderr_text) : created.error().one_line());
  }

  // Puts the main worktree back and removes the scratch branch; a step that
  // fails is reported with where HEAD now is.
  auto clean_up = [&]() -> base::Status {
    // The closing "--" makes git take the name as a branch or commit, never as a file path.
    auto back = run_git(root, {"checkout", return_to, "--"});
    if (!back || !back->success()) {
      std::string reason = back ? trimmed(back->stderr_text) : back.error().one_line();
      return base::fail("dry merge could not return to {}: {}; HEAD is left on branch {}", return_to, reason, scratch);
    }
    // Only possible after the checkout above, as git does not delete the branch that is checked
    // out.
    auto removed = run_git(root, {"branch", "-D", "--", scratch});
    if (!removed || !removed->success()) {
      std::string reason = removed ? trimmed(removed->stderr_text) : removed.error().one_line();
      return base::fail("dry merge could not delete branch {}: {}; HEAD is back on {}", scratch, reason, return_to);
    }
    // Reached only when both steps worked. After a failed step the record stays for
    // `recover_interrupted_dry_merge` to find.
    forget_dry_merge(root);
    return {};
  };

  // The trial merges are commits nobody keeps: where git knows no identity
  // (a fresh container, an agent's sandbox) they get a stand-in, or every
  // sub-plan would read as a conflict over the missing name.
  std::vector<std::string> identity;
  if (auto known = run_git(root, {"var", "GIT_COMMITTER_IDENT"}); !known || !known->success())
    identity = {"-c", "user.name=cvn dry merge", "-c", "user.email=dry-merge@cvn.invalid"};
  // The identity goes in front because git accepts `-c` options only before the subcommand.
  auto trial = [&](std::vector<std::string> args) {
    args.insert(args.begin(), identity.begin(), identity.end());
    return run_git(root, args);
  };

  std::vector<Row> rows;
  // Sub-plans the merge would take whose worktrees hold work no commit has:
  // the trial sees only their branches, and the merge stops at them.
  std::vector<std::string> loose;
  for (const auto& name : *order) {
    const SubPlan* sub = plan.find_sub_plan(name);
    if (sub == nullptr) continue;
    // Pending, merged and failed sub-plans are not tried; a pending one gets the row "skipped
    // (Pending)".
    if (sub->status != SubPlanStatus::InProgress && sub->status != SubPlanStatus::Dispatched &&
        sub->status != SubPlanStatus::Completed) {
      rows.push_back({name, false, fmt::format("skipped ({})", display_name(sub->status))});
      continue;
    }
    std::string left_out;
    // Worktrees of dispatched sub-plans are not looked at. If the look itself fails, the row just
    // carries no note and the trial goes on.
    if (sub->worktree_path && sub->status != SubPlanStatus::Dispatched) {
      auto left = uncommitted_work(*sub->worktree_path);
      if (left && !left->empty()) {
        loose.push_back(name);
        left_out = fmt::format(" ({} uncommitted change(s) in its worktree are not in this trial)", left->size());
      }
    }
    // `--no-ff` is needed for `--no-commit` to hold anything back: a fast-forward would move the
    // branch without a commit to make. The commit then follows under its own message.
    auto merged = trial({"merge", "--no-ff", "--no-commit", "--", sub->branch});
    if (!merged) {
      auto cleaned = clean_up();
      std::string where = cleaned ? std::string() : "; " + cleaned.error().message();
      return base::fail("merge check failed for {}: {}{}", name, merged.error().one_line(), where);
    }
    if (merged->success()) {
      // A branch that is already contained merges successfully but leaves nothing to commit;
      // without `--allow-empty` that would be reported as a failure.
      auto committed = trial({"commit", "--allow-empty", "-m", std::string(kDryMergeCommitPrefix) + name});
      if (!committed || !committed->success()) {
        // The pending merge is aborted before the clean-up, since its staged changes could block
        // the checkout back or be carried along with it.
        std::string reason = committed ? trimmed(committed->stderr_text) : committed.error().one_line();
        (void)run_git(root, {"merge", "--abort"});
        auto cleaned = clean_up();
        std::string where = cleaned ? std::string() : "; " + cleaned.error().message();
        return base::fail("merge check failed for {}: trial commit failed: {}{}", name, reason, where);
      }
      rows.push_back({name, false, "clean" + left_out});
      continue;
    }
    // Git prints its CONFLICT lines on standard output. When there are none, as with an unknown
    // branch, the start of standard error explains the failure instead.
    std::vector<std::string> conflicts;
    const std::string merge_output = base::lossy_utf8(merged->stdout_text);
    for (auto line : base::split_lines(merge_output))
      if (line.starts_with("CONFLICT")) conflicts.emplace_back(line);
    std::string detail = conflicts.empty() ? first_chars(trimmed(merged->stderr_text), 120)
                                           : fmt::format("{}", fmt::join(conflicts, "; "));
    // MERGE_HEAD is looked up after the abort, because a successful abort removes it. If it still
    // resolves, the checkout is stuck mid-merge and the next trial could not start.
    auto aborted = run_git(root, {"merge", "--abort"});
    // A merge that never started (an unknown branch) has nothing to abort.
    bool in_merge = run_git(root, {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).value_or(base::ProcessOutput{}).success();
    if (in_merge && (!aborted || !aborted->success())) {
      auto cleaned = clean_up();
      std::string where = cleaned ? std::string() : "; " + cleaned.error().message();
      return base::fail("merge check failed for {}: merge --abort failed{}", name, where);
    }
    rows.push_back({name, true, detail + left_out});
  }
  // If the checkout could not be put back, that error replaces the report, however well the trials
  // went.
  if (auto cleaned = clean_up(); !cleaned) return std::unexpected(cleaned.error());

  // What the recovery had to say about an earlier interrupted run, if anything, goes above the
  // report.
  std::string report = *recovered ? **recovered + "\n\n" : std::string();
  report += fmt::format("DRY MERGE \u2014 plan {}\n{}\n", plan_id, rule());
  bool any_conflict = false;
  for (const auto& row : rows) {
    any_conflict = any_conflict || row.conflict;
    // Names are padded to 20 columns; longer ones are not cut and push the rest to the right.
    report += fmt::format("  {:<20}{}{}\n", row.name, row.conflict ? " CONFLICT: " : " ok   ", row.detail);
  }
  report += rule() + "\n";
  // Conflicts take precedence over uncommitted work in the verdict; the rows still show the
  // uncommitted counts.
  if (any_conflict)
    report += "Conflicts detected. Resolve before running code_plan_merge.\n";
  else if (!loose.empty())
    report += fmt::format(
        "No conflicts, but code_plan_merge will stop at {}: commit (or discard) the work left in the worktree "
        "first.\n",
        fmt::join(loose, ", "));
  else
    report += "No conflicts \u2014 safe to run code_plan_merge.\n";
  return report;
}

// Merges into whatever branch the main worktree is on, once an interrupted dry merge is undone. It
// only runs git: the sub-plan's status is not changed here.
base::Status merge_sub_plan(const fs::path& root_in, const std::string& plan_id, const SubPlan& sub,
                            const std::optional<std::string>& author) {
  const fs::path root = normalise_root(root_in);
  auto lock = lock_merges(root);
  if (!lock) return std::unexpected(lock.error());
  // A merge made while the checkout is still on a dry merge's scratch
  // branch would land there instead of on the user's branch.
  if (auto recovered = recover_interrupted_dry_merge(root); !recovered) return std::unexpected(recovered.error());
  const std::string message = fmt::format("plan/{}/{}: merge", plan_id, sub.name);
  std::vector<std::string> args;
  // Without a "<" followed later by a ">", the arguments stay empty and git uses its own
  // configured identity.
  if (author) {
    auto open = author->find('<');
    if (open != std::string::npos) {
      auto close = author->rfind('>');
      if (close != std::string::npos && close > open) {
        // For "Bot <ab>", `open` is 4 and `close` is 7: the name is the trimmed "Bot" and the
        // address is the two characters from position 5.
        args = {"-c", "user.name=" + std::string(base::trim(author->substr(0, open))), "-c",
                "user.email=" + author->substr(open + 1, close - open - 1)};
      }
    }
  }
  for (const char* word : {"merge", "--no-ff", "-m"}) args.emplace_back(word);
  args.push_back(message);
  args.push_back("--");
  args.push_back(sub.branch);
  // Refused up front, so that the merge settled after a failure is the one started here and not
  // one the user had under way.
  if (merge_in_progress(root)) {
    return base::fail(
        "a merge is already in progress in {} \u2014 conclude it (git commit) or abort it (git merge --abort), then "
        "merge again",
        root.string());
  }
  // Resolved before the merge runs, so the failure handling knows which commit was being merged.
  const auto merging = commit_of(root, sub.branch);
  auto merged = run_git(root, args);
  if (!merged) return base::fail("failed to run git merge: {}", merged.error().one_line());
  if (merged->success()) return {};
  auto failed = settle_failed_merge(root, *merged, merging);
  std::string outcome;
  // A merge that failed without leaving the checkout mid-merge adds no outcome line, as there was
  // nothing to abort.
  if (failed.was_mid_merge) {
    outcome = failed.aborted ? "\nThe merge was aborted; the checkout is as it was."
                             : fmt::format("\ngit merge --abort failed ({}); the checkout is left mid-merge.",
                                           failed.abort_error);
  }
  return base::fail("git merge failed for '{}': {}{}", sub.name, fmt::join(failed.reasons, "\n"), outcome);
}

}  // namespace plan
