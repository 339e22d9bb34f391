// Sub-plan worktrees on real git: creation, reuse, the foreign-path check,
// rollback of a failing third sub-plan, teardown and worktree roots.
#include "plan/worktrees.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "plan/git_repo.h"

namespace {

namespace fs = std::filesystem;
using plan::Plan;
using plan::SubPlan;
using plan_testing::GitRepo;

// `claims` may be shorter than `names`; the sub-plans past its end claim nothing. The id is set
// before the loop because SubPlan::create takes it, and later tests rely on the branch it leads
// to, such as plan/0a1b2c3d/a.
Plan plan_with(std::vector<std::string> names, std::vector<std::vector<std::string>> claims = {}) {
  Plan p;
  p.id = "0a1b2c3d";
  for (size_t i = 0; i < names.size(); ++i)
    p.sub_plans.push_back(SubPlan::create(p.id, names[i], "", i < claims.size() ? claims[i] : std::vector<std::string>{}, {}));
  return p;
}

TEST(PlanWorktrees, PathsAreSiblingsOrUnderTheGivenRoot) {
  EXPECT_EQ(plan::worktree_path_for("/home/u/shop", "api", std::nullopt), fs::path("/home/u/shop-plan-api"));
  // A trailing slash leaves an empty last path component, which must not become the project's
  // name.
  EXPECT_EQ(plan::worktree_path_for("/home/u/shop/", "api", std::nullopt), fs::path("/home/u/shop-plan-api"));
  EXPECT_EQ(plan::worktree_path_for("/home/u/shop", "api", "/tmp/wt"), fs::path("/tmp/wt/shop-plan-api"));
  // A relative root is joined to the project folder and then normalised: "." puts the worktree
  // inside the project, while ".." in the next case comes out at the same place as no root at all.
  EXPECT_EQ(plan::worktree_path_for("/home/u/shop", "api", "."), fs::path("/home/u/shop/shop-plan-api"));
  EXPECT_EQ(plan::worktree_path_for("/home/u/shop", "api", ".."), fs::path("/home/u/shop-plan-api"));
  // The filesystem root has no folder name to build on, so "repo" stands in for it.
  EXPECT_EQ(plan::worktree_path_for("/", "api", std::nullopt), fs::path("/repo-plan-api"));
}

TEST(PlanWorktrees, ThreeSubPlansGetTheirWorktreesAndClaimedFolders) {
  GitRepo repo;
  // Only "api" has claims, of three kinds: a folder, a file in a deeper folder and a file at the
  // top level.
  Plan p = plan_with({"api", "web", "docs"}, {{"src/api/", "src/api/routes/users.rs", "README.md"}});
  // The call also records each path in the plan's `worktree_path`, which the loop below reads and
  // a later removal needs.
  ASSERT_TRUE(plan::create_worktrees(repo.root(), p, std::nullopt));
  for (const auto& sub : p.sub_plans) {
    fs::path expected = repo.temp() / ("shop-plan-" + sub.name);
    ASSERT_TRUE(sub.worktree_path);
    EXPECT_EQ(fs::path(*sub.worktree_path), expected);
    EXPECT_TRUE(fs::exists(expected / "README.md"));
    EXPECT_TRUE(repo.branch_exists(sub.branch)) << sub.branch;
  }
  // The claim names the file users.rs; it is the folder around it that has to be there.
  EXPECT_TRUE(fs::is_directory(repo.temp() / "shop-plan-api/src/api/routes"));
  // A second call accepts its own worktrees and runs no git command.
  ASSERT_TRUE(plan::create_worktrees(repo.root(), p, std::nullopt));
  ASSERT_TRUE(plan::remove_worktree_and_branch(repo.root(), p.sub_plans[0]));
  EXPECT_FALSE(fs::exists(repo.temp() / "shop-plan-api"));
  EXPECT_FALSE(repo.branch_exists(p.sub_plans[0].branch));
}

TEST(PlanWorktrees, AThirdThatFailsRollsBackTheFirstTwo) {
  GitRepo repo;
  Plan p = plan_with({"a", "b", "c"});
  // A branch name git refuses ("plan/x/c" under an existing file-like ref "plan/x").
  p.sub_plans[2].branch = "bad..branch";
  // Git refuses a ref name containing "..", so the third add fails when "a" and "b" already have
  // their worktrees and branches. Both have to be undone within this same call.
  auto made = plan::create_worktrees(repo.root(), p, std::nullopt);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message().find("git worktree add failed for 'c': "), std::string::npos) << made.error().message();
  // The count covers the branches this call made, those of "a" and "b"; the third was never
  // created.
  EXPECT_TRUE(made.error().message().ends_with("(rolled back 2 branch(es))")) << made.error().message();
  EXPECT_FALSE(fs::exists(repo.temp() / "shop-plan-a"));
  EXPECT_FALSE(repo.branch_exists(p.sub_plans[0].branch));
  EXPECT_FALSE(repo.branch_exists(p.sub_plans[1].branch));
}

TEST(PlanWorktrees, AForeignPathIsRefusedBeforeAnythingIsMade) {
  GitRepo repo;
  // The obstacle is on the second sub-plan's path, so finding nothing of "a" afterwards shows that
  // the paths are checked before the first worktree is added.
  fs::create_directories(repo.temp() / "shop-plan-b");
  Plan p = plan_with({"a", "b"});
  auto made = plan::create_worktrees(repo.root(), p, std::nullopt);
  ASSERT_FALSE(made);
  std::string path = (repo.temp() / "shop-plan-b").string();
  // A folder git never made: `git worktree remove` would refuse it.
  EXPECT_EQ(made.error().message(), "worktree path '" + path +
                                        "' already exists and is no worktree of this repository: move or remove it "
                                        "first, or give another worktree_root");
  EXPECT_FALSE(fs::exists(repo.temp() / "shop-plan-a"));
  EXPECT_FALSE(repo.branch_exists(p.sub_plans[0].branch));

  // Another plan's worktree, its agent's work uncommitted: the advice names
  // its branch and never a forced removal, which would throw that work away.
  fs::remove_all(repo.temp() / "shop-plan-b");
  // The same path is now a real worktree of this repository, but on a branch of another plan.
  // Being known to git is therefore not enough for reuse; the branch must be the sub-plan's own.
  repo.git({"worktree", "add", "-q", "-b", "plan/99999999/b", path});
  ASSERT_TRUE(base::write_file_atomically(fs::path(path) / "work.txt", "uncommitted"));
  auto again = plan::create_worktrees(repo.root(), p, std::nullopt);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(),
            "worktree path '" + path +
                "' already exists: it is the worktree of branch 'plan/99999999/b', made by another plan or by hand. "
                "Merge or delete that plan (code_plan_delete keeps a worktree holding uncommitted work), or remove it "
                "once its work is safe: git worktree remove '" + path + "'");
  // value_or turns a missing file into a failed comparison, where dereferencing an empty result
  // would be undefined.
  EXPECT_EQ(base::read_file(fs::path(path) / "work.txt").value_or(""), "uncommitted");
  EXPECT_FALSE(fs::exists(repo.temp() / "shop-plan-a"));
}

TEST(PlanWorktrees, AnExistingBranchIsReusedAndKeptOnRollback) {
  GitRepo repo;
  // This is the very branch name plan_with gives sub-plan "a", made before any worktree exists.
  repo.git({"branch", "plan/0a1b2c3d/a"});
  Plan p = plan_with({"a", "b"});
  p.sub_plans[1].branch = "bad..branch";
  auto made = plan::create_worktrees(repo.root(), p, std::nullopt);
  ASSERT_FALSE(made);
  // The worktree of "a" was made by this call and is taken away again, but its branch was there
  // before, so it is neither deleted nor counted.
  EXPECT_TRUE(made.error().message().ends_with("(rolled back 0 branch(es))")) << made.error().message();
  EXPECT_TRUE(repo.branch_exists("plan/0a1b2c3d/a"));
  EXPECT_FALSE(fs::exists(repo.temp() / "shop-plan-a"));
  // A fresh plan without the bad branch: the worktree must now check out the existing branch,
  // which the HEAD query below confirms.
  Plan ok = plan_with({"a"});
  ASSERT_TRUE(plan::create_worktrees(repo.root(), ok, std::nullopt));
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}, repo.temp() / "shop-plan-a"), "plan/0a1b2c3d/a");
}

// git makes the branch (and, with a failing checkout hook, the worktree)
// before it reports the failure: what it made for this call goes again.
TEST(PlanWorktrees, AFailedAddLeavesNeitherItsBranchNorItsWorktree) {
  GitRepo repo;
  // A post-checkout hook runs after git has created the branch and filled the worktree, and its
  // exit status becomes that of `git worktree add`. That produces a failure which leaves things
  // behind.
  const fs::path hook = repo.root() / ".git/hooks/post-checkout";
  repo.write(".git/hooks/post-checkout", "#!/bin/sh\nexit 1\n");
  // Git ignores a hook that is not executable, and the add would then succeed.
  fs::permissions(hook, fs::perms::owner_all);
  Plan p = plan_with({"a"});
  auto made = plan::create_worktrees(repo.root(), p, std::nullopt);
  ASSERT_FALSE(made);
  EXPECT_TRUE(made.error().message().starts_with("git worktree add failed for 'a': ")) << made.error().message();
  // The count is 1 though no sub-plan succeeded: the failing one's own branch is included in the
  // rollback.
  EXPECT_TRUE(made.error().message().ends_with("(rolled back 1 branch(es))")) << made.error().message();
  EXPECT_FALSE(repo.branch_exists(p.sub_plans[0].branch));
  EXPECT_FALSE(fs::exists(repo.temp() / "shop-plan-a"));
  // Git keeps its own record of worktrees apart from the folder, so a missing folder alone does
  // not prove the cleanup.
  EXPECT_EQ(repo.git({"worktree", "list", "--porcelain"}).find("shop-plan-a"), std::string::npos);

  // With the hook gone, the same name must work again, which a leftover branch, folder or record
  // could prevent.
  fs::remove(hook);
  Plan again = plan_with({"a"});
  ASSERT_TRUE(plan::create_worktrees(repo.root(), again, std::nullopt));
  EXPECT_TRUE(repo.branch_exists(again.sub_plans[0].branch));
}

TEST(PlanWorktrees, ARelativeRootResolvesAgainstTheProject) {
  GitRepo repo;
  Plan p = plan_with({"a"});
  // "wt" lands in the project folder, whatever the working directory of the process is.
  ASSERT_TRUE(plan::create_worktrees(repo.root(), p, std::string("wt")));
  EXPECT_TRUE(fs::exists(repo.root() / "wt/shop-plan-a/README.md"));
  Plan q = plan_with({"b"});
  // plan_with has already derived the branch from its fixed id, so changing the id alone would
  // leave the old branch name; both are set by hand.
  q.id = "00000001";
  q.sub_plans[0].branch = "plan/00000001/b";
  // The root ends in "/." here, which must be normalised away before ".." is applied: the worktree
  // belongs beside the project, not inside it.
  ASSERT_TRUE(plan::create_worktrees(repo.root() / ".", q, std::string("..")));
  EXPECT_TRUE(fs::exists(repo.temp() / "shop-plan-b/README.md"));
}

TEST(PlanWorktrees, ARootOfDotIsTheWorkingFolderAndGetsSiblings) {
  GitRepo repo;
  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process. The results are kept in variables and the
  // old directory is restored before the first assertion, because a failing ASSERT returns at once
  // and would leave later tests in a folder of this one.
  fs::current_path(repo.root());
  const fs::path sibling = plan::worktree_path_for(".", "api", std::nullopt);
  Plan p = plan_with({"a"});
  const bool created = static_cast<bool>(plan::create_worktrees(".", p, std::nullopt));
  fs::current_path(before);
  // The working directory may come back with symbolic links resolved, so the expected path is made
  // canonical as well.
  EXPECT_EQ(sibling, fs::canonical(repo.temp()) / "shop-plan-api");
  ASSERT_TRUE(created);
  EXPECT_TRUE(fs::exists(repo.temp() / "shop-plan-a/README.md"));
}

TEST(PlanWorktrees, RemoveReportsGitsRefusalAndKeepsTheBranch) {
  GitRepo repo;
  Plan p = plan_with({"a"});
  // The recorded path is a plain folder that git does not know as a worktree, so `git worktree
  // remove` refuses it.
  p.sub_plans[0].worktree_path = (repo.temp() / "not-a-worktree").string();
  fs::create_directories(*p.sub_plans[0].worktree_path);
  // create_worktrees never ran for this plan, so the branch is made by hand; without it the check
  // that it survives would mean nothing.
  repo.git({"branch", p.sub_plans[0].branch});
  auto removed = plan::remove_worktree_and_branch(repo.root(), p.sub_plans[0]);
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().message().starts_with("git worktree remove failed: ")) << removed.error().message();
  // The branch may go only after its worktree has gone; a refusal must stop the teardown with both
  // still in place.
  EXPECT_TRUE(repo.branch_exists(p.sub_plans[0].branch));
  EXPECT_TRUE(fs::exists(*p.sub_plans[0].worktree_path));
}

// A worktree whose folder an earlier removal already took (it was cut short
// after git deleted the folder) has nothing left to remove: the branch goes.
TEST(PlanWorktrees, ARecordedWorktreeThatIsGoneStillLetsTheBranchGo) {
  GitRepo repo;
  Plan p = plan_with({"a"});
  ASSERT_TRUE(plan::create_worktrees(repo.root(), p, std::nullopt));
  // This deletes the folder behind git's back, and git still has the worktree on record.
  fs::remove_all(*p.sub_plans[0].worktree_path);
  ASSERT_TRUE(plan::remove_worktree_and_branch(repo.root(), p.sub_plans[0]));
  EXPECT_FALSE(repo.branch_exists(p.sub_plans[0].branch));
  // The stale record has to go too: while it stands, git takes the branch for checked out there
  // and refuses to delete it.
  EXPECT_EQ(repo.git({"worktree", "list", "--porcelain"}).find("shop-plan-a"), std::string::npos);
}

// The agent working in a sub-plan's worktree commits with `git add -A`:
// the files its cvn server made there stay out, while its own edit of a
// tracked file cvn also reads (`.cvnignore`) still goes in. The main
// checkout's status does not change.
TEST(PlanWorktrees, AnAgentsAddAllLeavesCvnsOwnFilesOutOfTheSubPlansBranch) {
  GitRepo repo;
  // Committed before the worktree is made, so the file is tracked there. Ignore rules have no
  // effect on tracked files, which is why the agent's later edit can still be committed.
  repo.write(".cvnignore", "node_modules\n");
  repo.commit_all("the project's ignore file");
  // Taken before the worktree exists and with each untracked file listed, so that anything the
  // setup leaves visible in the main checkout shows up in the comparison at the end.
  const std::string main_status = repo.git({"status", "--porcelain", "--untracked-files=all"});
  Plan p = plan_with({"api"});
  ASSERT_TRUE(plan::create_worktrees(repo.root(), p, std::nullopt));
  const fs::path worktree = *p.sub_plans[0].worktree_path;
  for (const char* made : {".cvn.json", "CLAUDE.md", ".claude/settings.json", ".cvn/graph/store.db"}) {
    ASSERT_TRUE(base::write_file_atomically(worktree / made, "{}\n")) << made;
  }
  ASSERT_TRUE(base::write_file_atomically(worktree / ".cvnignore", "node_modules\ngenerated\n"));
  ASSERT_TRUE(base::write_file_atomically(worktree / "api.py", "def api():\n    return 1\n"));
  repo.git({"add", "-A"}, worktree);
  repo.git({"commit", "-qm", "api"}, worktree);
  // The commit holds just the edited tracked file and the new source file; the four files written
  // by the loop are absent.
  EXPECT_EQ(repo.git({"show", "--name-status", "--format=", "HEAD"}, worktree), "M\t.cvnignore\nA\tapi.py");
  EXPECT_EQ(repo.git({"status", "--porcelain", "--untracked-files=all"}), main_status);
}

TEST(PlanWorktrees, RunGitIn) {
  GitRepo repo;
  EXPECT_TRUE(plan::run_git_in(repo.root(), {"status"}));
  auto bad = plan::run_git_in(repo.root(), {"rev-parse", "--verify", "no-such-ref"});
  ASSERT_FALSE(bad);
  // The message equals git's own error text, with no prefix and no trailing newline.
  EXPECT_EQ(bad.error().message(), "fatal: Needed a single revision");
}

}  // namespace
