#include "conductor/swarm_merge.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/text.h"
#include "conductor/agent_worktree.h"
#include "conductor/branch_routines.h"
#include "conductor/git_helpers.h"
#include "conductor/squad_files.h"
#include "conductor/trial_merge.h"
#include "conductor/worktree_graph.h"
#include "plan/failed_merge.h"
#include "records/json_fault.h"

namespace conductor {
namespace {

// The files of the squad's own that the branch adds and the base does not
// hold. They name the agent's worktree (or are cvn's state of it): merged,
// they would give the checkout a client file pointing at a worktree that
// goes away, or git refuses the merge over the user's own untracked copy.
std::vector<std::string> squad_files_added(const std::filesystem::path& root, std::string_view base,
                                           const std::string& branch) {
  std::vector<std::string> found;
  auto added = run_git(root, {"diff", "--name-only", "--diff-filter=A", "--no-renames",
                              std::string(base) + "..." + branch, "--"});
  if (!added || !added->success()) return found;
  for (const auto& path : split_git_lines(base::lossy_utf8(added->stdout_text))) {
    if (!squad::is_squad_written_path(path)) continue;
    auto held = run_git(root, {"cat-file", "-e", std::string(base) + ":" + path});
    if (held && held->success()) continue;
    // A state folder is named once, not file by file.
    const auto slash = path.find('/');
    std::string named = slash != std::string::npos && !path.starts_with(".claude/") ? path.substr(0, slash + 1) : path;
    if (std::find(found.begin(), found.end(), named) == found.end()) found.push_back(std::move(named));
  }
  return found;
}

// Whether every commit of the branch is already in the base (merged
// before, or never moved past it): git would say "Already up to date", and
// counting that as a merge again tells the user work landed that did not.
// A name git cannot read is no such branch: the gate below reports it.
bool already_in_base(const std::filesystem::path& root, std::string_view base, const std::string& branch) {
  auto contained =
      run_git(root, {"merge-base", "--is-ancestor", "--end-of-options", branch, std::string(base)});
  return contained && contained->success();
}

std::string joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const auto& path : paths) text += (text.empty() ? "" : ", ") + path;
  return text;
}

}  // namespace

base::Result<SwarmMergeReport> swarm_merge(const std::filesystem::path& root, std::string_view base,
                                      ConflictSeverity threshold, bool run, const ContractLister& lister,
                                      std::string_view run_flag) {
  auto text = squad::read_conductor_file(root, "swarm.json");
  if (!text) {
    // A planted link is named as such, not taken for a missing roster.
    if (auto path = squad::conductor_path(root, "swarm.json", base::StateAccess::Read); !path)
      return base::fail(path.error());
    return base::fail("no .conductor/swarm.json \u2014 start a squad first: cvn squad new \"<feature>\"");
  }
  nlohmann::json roster;
  try {
    roster = base::parse_json_or_throw(*text);
  } catch (const nlohmann::json::exception& error) {
    return base::fail("invalid JSON in .conductor/swarm.json: {}", records::json_fault(*text, error));
  }
  if (!roster.is_object() || !roster.contains("agents") || !roster["agents"].is_array() || roster["agents"].empty()) {
    return base::fail("swarm.json has no agents");
  }
  if (run) {
    auto current = current_branch(root);
    if (!current || *current != base) {
      return base::fail("checkout '{}' before --run (currently on {}) so merges land on the integration branch", base,
                        or_unknown(current));
    }
  }
  // A merge the user has in progress is theirs to conclude: merging over
  // it fails, and aborting it would throw their resolution away.
  if (run && plan::merge_in_progress(root)) {
    return base::fail(
        "a merge is already in progress in {} \u2014 conclude it (git commit) or abort it (git merge --abort), then "
        "merge again",
        root.string());
  }
  // What the preview's merges so far would have made of the base: each
  // branch is tried against it, as the real merges meet the branches
  // before them.
  std::optional<std::string> preview_base;
  std::size_t previewed = 0;
  if (!run) preview_base = plan::commit_of(root, std::string(base));
  std::size_t merged = 0, blocked = 0, already_merged = 0;
  std::string lines;
  std::optional<ScratchGraph> base_side;
  if (auto made = scratch_graph(root, base); made) {
    base_side.emplace(std::move(*made));
  } else {
    return base::fail(made.error());
  }
  for (const auto& entry : roster["agents"]) {
    if (!entry.is_object() || !entry.contains("branch") || !entry["branch"].is_string()) continue;
    const std::string branch = entry["branch"].get<std::string>();
    if (already_in_base(root, base, branch)) {
      lines += fmt::format("  = {} \u2014 already in {}, nothing to merge\n", branch, base);
      ++already_merged;
      continue;
    }
    std::vector<SemanticConflict> conflicts;
    {
      auto head_side = scratch_graph(root, branch);
      if (!head_side) return base::fail(head_side.error());
      auto found = changed_contracts(base_side->graph, head_side->graph, lister);
      if (!found) return base::fail(found.error());
      conflicts = std::move(*found);
    }
    auto blocking = conflicts_at_least(conflicts, threshold);
    if (!blocking.empty()) {
      lines += fmt::format("  \u26d4 {} \u2014 {} conflict(s) vs {}: {}\n", branch, blocking.size(), base,
                           blocking.front()->reason);
      ++blocked;
      continue;
    }
    if (auto own = squad_files_added(root, base, branch); !own.empty()) {
      lines += fmt::format(
          "  \u2717 {} \u2014 commits files the squad wrote into its worktree ({}); remove them from the branch "
          "(git rm -r --cached -- <path>, then commit) and merge again\n",
          branch, joined(own));
      ++blocked;
      continue;
    }
    if (!run) {
      const auto tip = plan::commit_of(root, branch);
      auto trial = preview_base && tip ? trial_merge(root, *preview_base, *tip)
                                       : base::Result<TrialMerge>(base::fail("no such commit"));
      const std::string after = previewed > 0 ? " after the merges above" : "";
      const std::string against = fmt::format("{}{}", base, after);
      if (!trial) {
        lines += fmt::format("  ? {} \u2014 no semantic conflicts vs {}, but git could not try the merge: {}\n",
                             branch, base, trial.error().one_line());
      } else if (!trial->conflicted.empty()) {
        lines += fmt::format("  \u2717 {} \u2014 git merge would stop: conflict in {} (vs {})\n", branch,
                             joined(trial->conflicted), against);
        ++blocked;
      } else {
        preview_base = trial->commit;
        ++previewed;
        lines += fmt::format("  \u2713 {} \u2014 clean vs {}, safe to merge\n", branch, against);
      }
      continue;
    }
    const auto merging = plan::commit_of(root, branch);
    auto merge = run_git(root, {"merge", "--no-edit", "--end-of-options", branch});
    if (!merge) {
      lines += fmt::format("  \u2717 {} \u2014 {}\n", branch, merge.error().message());
      ++blocked;
    } else if (!merge->success()) {
      // Left mid-merge, the checkout would refuse every later branch and
      // hand the user a half merge: the merge is aborted and the branch
      // stays as it is, to be merged by hand.
      auto failed = plan::settle_failed_merge(root, *merge, merging);
      std::string outcome;
      if (failed.was_mid_merge) {
        outcome = failed.aborted
                      ? " (merge aborted; the checkout is as it was)"
                      : fmt::format(" (git merge --abort failed: {}; the checkout is left mid-merge)", failed.abort_error);
      }
      lines += fmt::format("  \u2717 {} \u2014 git merge failed: {}{}\n", branch, fmt::join(failed.reasons, "; "),
                           outcome);
      ++blocked;
    } else {
      lines += fmt::format("  \u2713 merged {}\n", branch);
      ++merged;
      base_side.reset();  // the old checkout and graph go before the new ones are made
      auto refreshed = scratch_graph(root, base);
      if (!refreshed) return base::fail(refreshed.error());
      base_side.emplace(std::move(*refreshed));
    }
  }
  std::string header =
      run ? fmt::format("Swarm merge into {} \u2014 {} merged, {} blocked{}:", base, merged, blocked,
                        already_merged > 0 ? fmt::format(", {} already in it", already_merged) : "")
          : fmt::format("Swarm gate vs {} (preview \u2014 add {} to merge the green branches):", base, run_flag);
  return SwarmMergeReport{
      .text = header + "\n" + lines, .merged = merged, .blocked = blocked, .already_merged = already_merged};
}

}  // namespace conductor
