// Sub-plan worktrees and branches; see worktrees.h.
#include "plan/worktrees.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/confine_path.h"
#include "base/folders.h"
#include "base/project_cache.h"
#include "base/text.h"
#include "plan/plan_store.h"
#include "plan/worktree_excludes.h"

namespace plan {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::minutes kGitTimeout{5};

bool same_path(const std::string& recorded, const fs::path& path) {
  return recorded == path.string() || fs::path(recorded).lexically_normal() == path.lexically_normal();
}

// A failed step's standard error, or the reason it did not finish.
std::string failure_text(const base::ProcessOutput& out) {
  if (out.timed_out) return out.stderr_text + "timed out";
  return out.stderr_text;
}

void pre_create_claimed_folders(const fs::path& worktree, const std::vector<std::string>& claims) {
  for (const auto& claim : claims) {
    std::string folder;
    if (claim.ends_with('/')) {
      folder = claim.substr(0, claim.find_last_not_of('/') + 1);
      if (claim.find_last_not_of('/') == std::string::npos) folder.clear();
    } else if (auto slash = claim.rfind('/'); slash != std::string::npos) {
      folder = claim.substr(0, slash);
    }
    if (folder.empty()) continue;
    // A claim such as "../x" or "/etc" must not create folders outside.
    auto inside = base::confine_to_root(worktree, folder);
    if (!inside) continue;
    std::error_code ec;
    base::make_folders(*inside, base::kProjectFolderMode, ec);
  }
}

// Whether git lists a worktree at `path` with `branch` checked out.
bool worktree_holds_branch(const fs::path& root, const std::string& path, const std::string& branch) {
  auto listed = run_git(root, {"worktree", "list", "--porcelain"});
  if (!listed || !listed->success()) return false;
  const std::string text = base::lossy_utf8(listed->stdout_text);
  bool at_path = false;
  for (auto line : base::split_lines(text)) {
    if (line.starts_with("worktree ")) at_path = same_path(std::string(line.substr(9)), fs::path(path));
    else if (at_path && line == "branch refs/heads/" + branch) return true;
  }
  return false;
}

// What git lists at `path`: nothing when it is no worktree of this
// repository, else the branch checked out there ("" for a detached one).
std::optional<std::string> worktree_branch_at(const fs::path& root, const fs::path& path) {
  auto listed = run_git(root, {"worktree", "list", "--porcelain"});
  if (!listed || !listed->success()) return std::nullopt;
  const std::string text = base::lossy_utf8(listed->stdout_text);
  std::optional<std::string> found;
  for (auto line : base::split_lines(text)) {
    if (line.starts_with("worktree ")) {
      if (found) return found;
      if (same_path(std::string(line.substr(9)), path)) found = "";
    } else if (found && line.starts_with("branch refs/heads/")) {
      found = std::string(line.substr(18));
    }
  }
  return found;
}

// Why a new sub-plan cannot have its worktree at `path`, and what to do:
// the advice differs for another worktree, whose agent's uncommitted work a
// forced removal would throw away, and for a folder git never made, which
// `git worktree remove` refuses to touch.
base::Error taken_path_error(const fs::path& root, const fs::path& path) {
  const std::string shown = base::lossy_utf8(path.string());
  auto branch = worktree_branch_at(root, path);
  if (!branch)
    return base::Error(fmt::format(
        "worktree path '{}' already exists and is no worktree of this repository: move or remove it first, or give "
        "another worktree_root",
        shown));
  const std::string holder = branch->empty() ? std::string("a worktree of this repository (detached HEAD)")
                                             : fmt::format("the worktree of branch '{}'", *branch);
  return base::Error(fmt::format(
      "worktree path '{}' already exists: it is {}, made by another plan or by hand. Merge or delete that plan "
      "(code_plan_delete keeps a worktree holding uncommitted work), or remove it once its work is safe: git worktree "
      "remove '{}'",
      shown, holder, shown));
}

// The worktree git lists with `branch` checked out, if any.
std::optional<std::string> worktree_of_branch(const fs::path& root, const std::string& branch) {
  auto listed = run_git(root, {"worktree", "list", "--porcelain"});
  if (!listed || !listed->success()) return std::nullopt;
  const std::string text = base::lossy_utf8(listed->stdout_text);
  std::string path;
  for (auto line : base::split_lines(text)) {
    if (line.starts_with("worktree ")) path = std::string(line.substr(9));
    else if (line == "branch refs/heads/" + branch) return path;
  }
  return std::nullopt;
}

}  // namespace

bool branch_exists(const fs::path& root, const std::string& branch) {
  auto found = run_git(root, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch});
  return found && found->success();
}

fs::path normalise_root(const fs::path& root) {
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  if (ec) absolute = root;
  absolute = absolute.lexically_normal();
  if (absolute.has_relative_path() && absolute.filename().empty()) absolute = absolute.parent_path();
  return absolute;
}

fs::path worktree_path_for(const fs::path& root, std::string_view name, const std::optional<std::string>& worktree_root) {
  const fs::path project = normalise_root(root);
  std::string repo = "repo";
  if (fs::path last = project.filename(); !last.empty() && last != "." && last != "..") repo = last.string();
  fs::path base;
  if (worktree_root) {
    base = (project / *worktree_root).lexically_normal();
    if (base.has_relative_path() && base.filename().empty()) base = base.parent_path();
  } else if (project.has_parent_path() && project.parent_path() != project) {
    base = project.parent_path();
  } else {
    base = project;
  }
  return base / (repo + "-plan-" + std::string(name));
}

base::Result<base::ProcessOutput> run_git(const fs::path& cwd, const std::vector<std::string>& args) {
  base::ProcessRequest request;
  request.argv.push_back("git");
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd;
  request.set_env["GIT_TERMINAL_PROMPT"] = "0";
  request.timeout = kGitTimeout;
  return base::run_process(request);
}

// Where a sub-plan's worktree is: the path recorded when it was made (a
// plan made with its own worktree root keeps it on every later update),
// else the path the current arguments give.
fs::path worktree_path_of(const fs::path& root, const SubPlan& sub, const std::optional<std::string>& worktree_root) {
  if (sub.worktree_path && !sub.worktree_path->empty()) return fs::path(*sub.worktree_path);
  return worktree_path_for(root, sub.name, worktree_root);
}

void rollback_worktrees(const std::vector<std::string>& branches, const std::vector<std::string>& paths,
                        const fs::path& root) {
  for (const auto& path : paths) (void)run_git(root, {"worktree", "remove", "--force", "--", path});
  for (const auto& branch : branches) (void)run_git(root, {"branch", "-D", "--", branch});
}

base::Status create_worktrees(const fs::path& root_in, Plan& plan, const std::optional<std::string>& worktree_root) {
  const fs::path root = normalise_root(root_in);
  const bool makes_some = std::any_of(plan.sub_plans.begin(), plan.sub_plans.end(),
                                      [](const SubPlan& sub) { return sub.status == SubPlanStatus::Pending; });
  // Said before git is asked, which would fail on the first worktree with
  // a message about its own files.
  if (makes_some && base::folder_is_read_only(root))
    return base::fail(
        "{} cannot be written (a read-only tree): each sub-plan is a git worktree and branch, which git records in "
        "the repository; plan in a checkout you can write",
        base::lossy_utf8(root.string()));
  for (const auto& sub : plan.sub_plans) {
    if (sub.status != SubPlanStatus::Pending) continue;
    // The name becomes a folder and a branch: refuse what could climb out.
    if (auto ok = validate_sub_plan_name(sub.name); !ok) return ok;
    const fs::path path = worktree_path_of(root, sub, worktree_root);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) continue;
    if (sub.worktree_path && same_path(*sub.worktree_path, path)) continue;
    return std::unexpected(taken_path_error(root, path));
  }
  std::vector<std::string> branches;
  std::vector<std::string> paths;
  auto fail_rolled_back = [&](base::Error error) -> base::Status {
    rollback_worktrees(branches, paths, root);
    return std::unexpected(std::move(error));
  };
  for (auto& sub : plan.sub_plans) {
    if (sub.status != SubPlanStatus::Pending) continue;
    const fs::path path = worktree_path_of(root, sub, worktree_root);
    const std::string path_text = base::lossy_utf8(path.string());
    std::error_code ec;
    if (path.has_parent_path()) {
      base::make_folders(path.parent_path(), base::kProjectFolderMode, ec);
      if (ec) return fail_rolled_back(base::Error(fmt::format("failed to create worktree parent dir: {}", ec.message())));
    }
    if (fs::exists(fs::symlink_status(path, ec))) {
      sub.worktree_path = path_text;
      sub.updated_at = now_millis();
      continue;
    }
    // A branch that exists before this call may hold work found nowhere
    // else: its worktree is made again and a rollback never deletes it.
    const bool created_branch = !branch_exists(root, sub.branch);
    if (created_branch) {
      auto added = run_git(root, {"worktree", "add", "-b", sub.branch, "--", path_text, "HEAD"});
      if (!added)
        return fail_rolled_back(base::Error(fmt::format("failed to run git worktree add: {}", added.error().one_line())));
      if (!added->success()) {
        // git makes the branch before it finds the folder taken (another
        // plan's worktree made there meanwhile), and a failing checkout hook
        // leaves the worktree made as well: what holds this call's new
        // branch is this call's to roll back.
        if (worktree_holds_branch(root, path_text, sub.branch)) paths.push_back(path_text);
        if (branch_exists(root, sub.branch)) branches.push_back(sub.branch);
        return fail_rolled_back(base::Error(fmt::format("git worktree add failed for '{}': {} (rolled back {} branch(es))",
                                                        sub.name, base::lossy_utf8(failure_text(*added)),
                                                        branches.size())));
      }
    } else {
      auto reused = run_git(root, {"worktree", "add", "--", path_text, sub.branch});
      if (!reused)
        return fail_rolled_back(base::Error(fmt::format("failed to run git worktree add (reuse): {}", reused.error().one_line())));
      if (!reused->success())
        return fail_rolled_back(base::Error(fmt::format("git worktree add failed for '{}': {} (rolled back {} branch(es))",
                                                        sub.name, base::lossy_utf8(failure_text(*reused)),
                                                        branches.size())));
    }
    paths.push_back(path_text);
    if (created_branch) branches.push_back(sub.branch);
    sub.worktree_path = path_text;
    sub.updated_at = now_millis();
    pre_create_claimed_folders(path, sub.claimed_files);
    // The agent's cvn server writes its configuration and state there: an
    // agent's `git add -A` must not carry them into the sub-plan's branch.
    if (auto excluded = exclude_from_worktree(path, "cvn's own files", cvn_written_patterns()); !excluded)
      spdlog::warn("cvn's files in {} may reach the commits made there: {}", path_text, excluded.error().one_line());
  }
  return {};
}

base::Result<std::vector<std::string>> uncommitted_work(const fs::path& worktree) {
  std::error_code ec;
  if (!fs::is_directory(worktree, ec)) return std::vector<std::string>{};
  auto status = run_git(worktree, {"status", "--porcelain"});
  if (!status) return base::fail("failed to run git status in {}: {}", worktree.string(), status.error().one_line());
  if (!status->success())
    return base::fail("git status failed in {}: {}", worktree.string(),
                      base::trim(base::lossy_utf8(failure_text(*status))));
  std::vector<std::string> entries;
  const std::string listing = base::lossy_utf8(status->stdout_text);
  for (auto line : base::split_lines(listing)) {
    if (line.size() < 4) continue;
    const std::string_view path = base::trim(std::string_view(line).substr(3));
    if (path.empty() || path.starts_with(".cvn")) continue;
    entries.emplace_back(base::trim(line));
  }
  return entries;
}

base::Status remove_worktree_and_branch(const fs::path& root_in, const SubPlan& sub, bool keep_branch) {
  const fs::path root = normalise_root(root_in);
  // A plan saved before its worktrees were made, whose maker stopped on the
  // way, records no path: the worktree is the one holding the sub-plan's
  // own branch. Unrecorded, it is removed without --force, so git keeps one
  // that holds changes (someone's own checkout of the branch).
  std::vector<std::string> remove{"worktree", "remove", "--force", "--"};
  std::optional<std::string> worktree = sub.worktree_path;
  if (!worktree) {
    worktree = worktree_of_branch(root, sub.branch);
    remove = {"worktree", "remove", "--"};
  }
  // A recorded worktree that is gone from the disk (an earlier removal cut
  // short after git had deleted the folder) has nothing left to remove:
  // git forgets it, and the branch still goes.
  std::error_code ec;
  if (worktree && sub.worktree_path && !fs::exists(*worktree, ec) && !ec) {
    (void)run_git(root, {"worktree", "prune"});
    worktree.reset();
  }
  if (worktree) {
    remove.push_back(*worktree);
    auto removed = run_git(root, remove);
    if (!removed) return base::fail("failed to run git worktree remove: {}", removed.error().one_line());
    if (!removed->success()) return base::fail("git worktree remove failed: {}", base::lossy_utf8(failure_text(*removed)));
  }
  if (keep_branch) return {};
  auto deleted = run_git(root, {"branch", "-D", "--", sub.branch});
  if (!deleted) return base::fail("failed to run git branch -D: {}", deleted.error().one_line());
  if (!deleted->success()) return base::fail("git branch -D failed: {}", base::lossy_utf8(failure_text(*deleted)));
  return {};
}

base::Status run_git_in(const fs::path& folder, const std::vector<std::string>& args) {
  base::ProcessRequest request;
  request.argv = {"git", "-C", folder.string()};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.set_env["GIT_TERMINAL_PROMPT"] = "0";
  request.timeout = kGitTimeout;
  auto out = base::run_process(request);
  if (!out) return base::fail("git failed to run: {}", out.error().one_line());
  if (!out->success()) return base::fail("{}", base::trim(base::lossy_utf8(failure_text(*out))));
  return {};
}

}  // namespace plan
