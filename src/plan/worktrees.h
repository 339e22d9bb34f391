// Sub-plan worktrees and branches: where a sub-plan's worktree lives, the
// all-or-nothing creation of the worktrees of a plan's pending sub-plans
// (rolled back when one fails), their teardown, and running git.
//
// Git runs with an explicit argument list, a time-out and no terminal
// prompt; names and refs that come from a plan file go after "--" where git
// could read them as options.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/process.h"
#include "plan/plan_record.h"

namespace plan {

// The project root made absolute and normalised (no "." or ".." parts, no
// trailing "/"), once, where an operation enters the module.
std::filesystem::path normalise_root(const std::filesystem::path& root);

// `<base>/<repo>-plan-<name>`: base = the worktree root (a relative one
// taken against the project root), else the root's parent; repo = the
// root's last component ("repo" when there is none).
std::filesystem::path worktree_path_for(const std::filesystem::path& root, std::string_view name,
                                        const std::optional<std::string>& worktree_root);

// Runs `git <args...>` in `cwd`; fails only when git cannot be started.
base::Result<base::ProcessOutput> run_git(const std::filesystem::path& cwd, const std::vector<std::string>& args);

// Whether the local branch exists (false also when git cannot tell).
bool branch_exists(const std::filesystem::path& root, const std::string& branch);

// Makes worktree and branch of every pending sub-plan, in list order, and
// records `worktree_path`; on failure everything this call made is removed
// again and the plan must not be saved.
base::Status create_worktrees(const std::filesystem::path& root, Plan& plan,
                              const std::optional<std::string>& worktree_root);
void rollback_worktrees(const std::vector<std::string>& branches, const std::vector<std::string>& paths,
                        const std::filesystem::path& root);
// The entries of `git status --porcelain` in a sub-plan's worktree that a
// forced removal would throw away: the agent's uncommitted and untracked
// work, less the files cvn writes there itself (".cvn", ".cvn.json",
// ".cvnignore"). A folder that is gone holds nothing; one git cannot read
// is an error, so that nothing is removed on a guess.
base::Result<std::vector<std::string>> uncommitted_work(const std::filesystem::path& worktree);
// Removes the sub-plan's worktree (when recorded) and deletes its branch;
// with `keep_branch`, the worktree alone.
base::Status remove_worktree_and_branch(const std::filesystem::path& root, const SubPlan& sub,
                                        bool keep_branch = false);

// `git -C <folder> <args...>`: "git failed to run: {}", or git's trimmed
// standard error when it exits non-zero.
base::Status run_git_in(const std::filesystem::path& folder, const std::vector<std::string>& args);

}  // namespace plan
