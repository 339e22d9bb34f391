#include "conductor/trial_merge.h"

#include "base/text.h"
#include "conductor/git_helpers.h"

namespace conductor {
namespace {

std::string first_line_of(const base::ProcessOutput& ran) {
  auto lines = split_git_lines(base::lossy_utf8(ran.stderr_text));
  return lines.empty() ? "git merge-tree failed" : lines.front();
}

}  // namespace

base::Result<TrialMerge> trial_merge(const std::filesystem::path& root, const std::string& ours,
                                     const std::string& theirs) {
  auto tried = run_git(root, {"merge-tree", "--write-tree", "--name-only", ours, theirs});
  if (!tried) return base::fail(tried.error());
  // 0: merged cleanly; 1: conflicts; anything else: git could not try.
  if (tried->exit_code != 0 && tried->exit_code != 1) return base::fail("{}", first_line_of(*tried));
  // The tree id, then (on conflicts) the conflicted files up to a blank
  // line, then git's messages about each.
  const std::vector<std::string> lines = split_git_lines(base::lossy_utf8(tried->stdout_text));
  if (lines.empty() || base::trim_white_space(lines.front()).empty()) return base::fail("git merge-tree named no tree");
  TrialMerge trial;
  if (tried->exit_code == 1) {
    for (size_t i = 1; i < lines.size() && !base::trim_white_space(lines[i]).empty(); ++i)
      trial.conflicted.push_back(lines[i]);
    // Conflicts git names in its messages alone (a file against a folder).
    if (trial.conflicted.empty()) trial.conflicted.push_back("(see git merge)");
    return trial;
  }
  const std::string tree(base::trim_white_space(lines.front()));
  // A stand-in name: the commit is never named by a ref, and a checkout
  // without a git identity must still be previewed.
  auto made = run_git(root, {"-c", "user.name=cvn trial merge", "-c", "user.email=trial-merge@cvn.invalid",
                             "commit-tree", tree, "-p", ours, "-p", theirs, "-m", "trial merge"});
  if (!made) return base::fail(made.error());
  if (!made->success()) return base::fail("{}", first_line_of(*made));
  trial.commit = std::string(base::trim_white_space(base::lossy_utf8(made->stdout_text)));
  if (trial.commit.empty()) return base::fail("git commit-tree named no commit");
  return trial;
}

}  // namespace conductor
