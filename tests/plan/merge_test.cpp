// Dry merge and merge on real git: conflicting sub-plans, the dirty-tree
// refusal, a detached start and the author identity.
#include "plan/merge.h"

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "plan/failed_merge.h"
#include "plan/interrupted_dry_merge.h"
#include "plan/git_repo.h"
#include "plan/plan_files.h"
#include "plan/worktrees.h"

namespace {

namespace fs = std::filesystem;
using plan::Plan;
using plan::SubPlan;
using plan::SubPlanStatus;
using plan_testing::GitRepo;

// Sub-plans a and b both rewrite README.md; c is still pending.
Plan conflicting_plan(GitRepo& repo) {
  // The three sub-plans share one start commit. Changing the statuses or the README.md edits here
  // changes the expected texts of nearly every merge test below.
  Plan p;
  p.id = "0a1b2c3d";
  for (const char* name : {"a", "b", "c"}) p.sub_plans.push_back(SubPlan::create(p.id, name, "", {}, {}));
  // With b waiting for a, the run order is a, c, b: a and c depend on nothing and go first. The
  // report rows below follow that order, not the order of creation.
  p.sub_plans[1].depends_on = {"a"};
  EXPECT_TRUE(plan::create_worktrees(repo.root(), p, std::nullopt));
  for (const char* name : {"a", "b"}) {
    fs::path wt = repo.temp() / (std::string("shop-plan-") + name);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // commit_all looks at the worktree. Both branches rewrite the same line from the same start,
    // so whichever merges second conflicts.
    std::ofstream(wt / "README.md") << "changed by " << name << "\n";
    repo.commit_all(std::string("work ") + name, wt);
  }
  // Set by hand, since no agent runs here. Completed and Dispatched sub-plans both get a trial
  // merge, while c keeps the Pending that create gave it and is skipped.
  p.sub_plans[0].status = SubPlanStatus::Completed;
  p.sub_plans[1].status = SubPlanStatus::Dispatched;
  // dry_merge_plan is given only the root and the id, so it sees these statuses only if they have
  // been saved.
  EXPECT_TRUE(plan::save_plan(repo.root(), p));
  return p;
}

// git prints one line per matching branch and succeeds even when there is none, so empty output
// means no match. The pattern covers any name beginning with cvn-dry-, not just this plan's.
bool no_scratch_branch(GitRepo& repo) { return repo.git({"branch", "--list", "cvn-dry-*"}).empty(); }

TEST(PlanMerge, ConflictingSubPlansGiveTheRowAndVerdictAndTheStartIsBack) {
  GitRepo repo;
  conflicting_plan(repo);
  // The name is cvn-dry- plus the plan id, the very one this run needs, and git refuses to create
  // a branch that already exists. Here it is not checked out, unlike in the interrupted runs
  // further down.
  repo.git({"branch", "cvn-dry-0a1b2c3d"});  // a leftover of an interrupted run
  auto report = plan::dry_merge_plan(repo.root(), "0a1b2c3d");
  ASSERT_TRUE(report) << report.error().message();
  std::string rule;
  // The character takes three bytes in UTF-8, so it is appended as a string; the rule is 34
  // characters but 102 bytes long.
  for (int i = 0; i < 34; ++i) rule += "\u2500";
  // A conflict is a finding, not a failure: the call succeeds and the verdict stands in the text.
  // The skipped c still counts as ok.
  EXPECT_EQ(*report, "DRY MERGE \u2014 plan 0a1b2c3d\n" + rule +
                         "\n"
                         "  a                    ok   clean\n"
                         "  c                    ok   skipped (Pending)\n"
                         "  b                    CONFLICT: CONFLICT (content): Merge conflict in README.md\n" +
                         rule + "\nConflicts detected. Resolve before running code_plan_merge.\n");
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main");
  EXPECT_TRUE(no_scratch_branch(repo));
  // The conflicted trial merge of b must leave no unmerged entry or conflict markers behind. The
  // plan file saved under .cvn does not show up here either.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

// Where git knows no identity, the trial merges still run: the report is
// about conflicts, not about the missing name.
TEST(PlanMerge, ADryMergeWithoutAGitIdentityStillFindsOnlyTheRealConflict) {
  GitRepo repo;
  conflicting_plan(repo);
  // This has to come after conflicting_plan, whose commits need an identity too. EMAIL is in the
  // list because git falls back to it for the address.
  for (const char* name : {"GIT_AUTHOR_NAME", "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_NAME", "GIT_COMMITTER_EMAIL", "EMAIL"})
    ::unsetenv(name);
  repo.git({"config", "user.useConfigOnly", "true"});  // no guess from the host name either
  auto report = plan::dry_merge_plan(repo.root(), "0a1b2c3d");
  ASSERT_TRUE(report) << report.error().message();
  // This row depends on the identity: a clean merge ends in a commit, which git refuses to make
  // without a name. If a failed that way, b would also have nothing to conflict with.
  EXPECT_NE(report->find("  a                    ok   clean\n"), std::string::npos) << *report;
  EXPECT_NE(report->find("  b                    CONFLICT: CONFLICT (content): Merge conflict in README.md\n"),
            std::string::npos)
      << *report;
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main");
  EXPECT_TRUE(no_scratch_branch(repo));
  // git config --get exits with an error when the key is unset, hence the false. Empty output
  // shows that the run did not get its identity by writing one into the repository's
  // configuration.
  EXPECT_EQ(repo.git({"config", "--get", "user.name"}, {}, false), "");
}

TEST(PlanMerge, ADirtyTreeIsRefusedAndUntrackedFilesAreNot) {
  GitRepo repo;
  conflicting_plan(repo);
  // f0 to f4 are committed so that later edits count as modifications; u1 and u2 are never added
  // and stay untracked.
  for (int i = 0; i < 5; ++i) repo.write(fmt::format("f{}.txt", i), "x");
  repo.commit_all("files");
  repo.write("u1", "x");
  repo.write("u2", "x");
  auto untracked_only = plan::dry_merge_plan(repo.root(), "0a1b2c3d");
  ASSERT_TRUE(untracked_only) << untracked_only.error().message();
  repo.write("f0.txt", "y");
  EXPECT_EQ(plan::dry_merge_plan(repo.root(), "0a1b2c3d").error().message(),
            "Working tree has 1 uncommitted modification(s) \u2014 stash or commit before dry-merging. Affected: M "
            "f0.txt. (2 untracked file(s) present but do not block this check.)");
  for (int i = 1; i < 5; ++i) repo.write(fmt::format("f{}.txt", i), "y");
  // At most three files are named and the rest are counted: 5 modified less 3 listed gives the 2
  // more. The untracked count is separate and stays at 2.
  EXPECT_EQ(plan::dry_merge_plan(repo.root(), "0a1b2c3d").error().message(),
            "Working tree has 5 uncommitted modification(s) \u2014 stash or commit before dry-merging. Affected: M "
            "f0.txt, M f1.txt, M f2.txt \u2026 and 2 more. (2 untracked file(s) present but do not block this check.)");
  // The tree is still dirty here, so this answer also shows that the plan is looked up before the
  // tree is checked.
  EXPECT_EQ(plan::dry_merge_plan(repo.root(), "ffffffff").error().message(), "plan 'ffffffff' not found");
}

TEST(PlanMerge, ADetachedStartEndsDetachedAtTheSameCommit) {
  GitRepo repo;
  conflicting_plan(repo);
  std::string commit = repo.git({"rev-parse", "HEAD"});
  repo.git({"checkout", "-q", "--detach"});
  auto report = plan::dry_merge_plan(repo.root(), "0a1b2c3d");
  ASSERT_TRUE(report) << report.error().message();
  // For a detached checkout git prints the word HEAD instead of a branch name. That says nothing
  // about the position, so the commit is compared as well.
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "HEAD");
  EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), commit);
  EXPECT_TRUE(no_scratch_branch(repo));
}

TEST(PlanMerge, MergeUsesTheMessageAndTheGivenAuthor) {
  GitRepo repo;
  Plan p = conflicting_plan(repo);
  // The author variables would outrank the identity options.
  ::unsetenv("GIT_AUTHOR_NAME");
  ::unsetenv("GIT_AUTHOR_EMAIL");
  // The two spaces before the address must not end up in the name: the log below shows Grace
  // Hopper with nothing after it.
  ASSERT_TRUE(plan::merge_sub_plan(repo.root(), p.id, p.sub_plans[0], std::string("Grace Hopper  <grace@example.com>")));
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s|%an|%ae"}), "plan/0a1b2c3d/a: merge|Grace Hopper|grace@example.com");
  // A conflict: git's CONFLICT line in the error, the merge aborted, the
  // user's uncommitted work where it was.
  const std::string head = repo.git({"rev-parse", "HEAD"});
  // Left untracked, so it does not stand in the way of the merge and must survive the abort.
  std::ofstream(repo.root() / "notes.txt") << "mine\n";
  // The brackets are the wrong way round, yet the merge still gets as far as the conflict: an
  // author that cannot be split is no error of its own. The conflict arises because main now holds
  // a's README.md.
  auto failed = plan::merge_sub_plan(repo.root(), p.id, p.sub_plans[1], std::string("> nobody <"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "git merge failed for 'b': CONFLICT (content): Merge conflict in README.md\nThe merge was aborted; the "
            "checkout is as it was.");
  EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), head);
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? notes.txt");

  // The user's own merge in progress, half resolved: the merge refuses and
  // aborts nothing.
  repo.git({"merge", "-q", "--no-commit", p.sub_plans[1].branch}, {}, /*must_succeed=*/false);
  // Makes sure the merge really stopped halfway; had it gone through, the refusal below would
  // prove nothing.
  ASSERT_TRUE(plan::merge_in_progress(repo.root()));
  std::ofstream(repo.root() / "README.md") << "my resolution\n";
  auto refused = plan::merge_sub_plan(repo.root(), p.id, p.sub_plans[1], std::nullopt);
  ASSERT_FALSE(refused);
  // Only the beginning is compared, since the rest names a folder that differs from run to run.
  EXPECT_TRUE(refused.error().message().starts_with("a merge is already in progress in ")) << refused.error().message();
  EXPECT_TRUE(plan::merge_in_progress(repo.root()));
  // An abort would have put back the committed README.md, so this text surviving shows that none
  // took place.
  EXPECT_EQ(base::read_file(repo.root() / "README.md").value_or(""), "my resolution\n");
}

}  // namespace

// What a dry merge stopped midway leaves: the checkout on its scratch
// branch with one trial merge committed and the next one staged.
void leave_interrupted_dry_merge(GitRepo& repo, const Plan& p) {
  const std::string start = repo.git({"rev-parse", "HEAD"});
  // The start is noted before the checkout moves, while HEAD is still on main. A failed ASSERT in
  // this helper returns from the helper only; the calling test carries on.
  ASSERT_TRUE(plan::note_dry_merge_start(repo.root(), "cvn-dry-0a1b2c3d", "main", start));
  repo.git({"checkout", "-q", "-b", "cvn-dry-0a1b2c3d"});
  // Branch a is directly ahead of the start, so without --no-ff git would only move the branch
  // forward and there would be no trial merge commit to recognise.
  repo.git({"merge", "-q", "--no-ff", "-m", "dry-merge: a", p.sub_plans[0].branch});
  repo.git({"merge", "-q", "--no-commit", p.sub_plans[1].branch}, {}, /*must_succeed=*/false);
  ASSERT_TRUE(plan::merge_in_progress(repo.root()));
}

TEST(PlanMerge, AMergeAfterAnInterruptedDryMergeLandsOnTheUsersBranch) {
  GitRepo repo;
  Plan p = conflicting_plan(repo);
  leave_interrupted_dry_merge(repo, p);
  // An unfinished merge of the user's own is refused, but this one sits on the recorded scratch
  // branch: it is dropped, main is checked out again, and only then is a merged.
  ASSERT_TRUE(plan::merge_sub_plan(repo.root(), p.id, p.sub_plans[0], std::nullopt));
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "plan/0a1b2c3d/a: merge");
  EXPECT_TRUE(no_scratch_branch(repo));
  EXPECT_FALSE(fs::exists(repo.root() / ".cvn" / "plans" / ".dry-merge-start"));
}

// The scratch branch is thrown away only when nothing on it is the user's;
// otherwise the refusal says what to do and nothing moves.
TEST(PlanMerge, AnInterruptedDryMergeHoldingTheUsersWorkIsLeftAsItIs) {
  // what labels a failing case, after is the user's step on top of the interrupted state, and
  // refusal is a piece of the expected message.
  struct Case {
    const char* what;
    std::function<void(GitRepo&)> after;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"a commit of the user's",
       [](GitRepo& repo) {
         // README.md is unmerged at this point and git will not commit over that, so the trial
         // merge is ended first.
         repo.git({"merge", "--abort"});
         repo.write("mine.txt", "mine\n");
         repo.git({"add", "mine.txt"});
         repo.git({"commit", "-q", "-m", "my own work"});
       },
       "holds commits that are not trial merges ('my own work')"},
      {"an edit of the user's",
       [](GitRepo& repo) {
         // Puts README.md back to the last trial merge, so the edit that follows is the only
         // difference and no commit is added.
         repo.git({"merge", "--abort"});
         repo.write("README.md", "edited since\n");
       },
       "holds changes made since"},
      {"no record of the start", [](GitRepo& repo) { fs::remove(repo.root() / ".cvn" / "plans" / ".dry-merge-start"); },
       "there is no record of the branch it started from"},
  };
  // Each case needs a repository of its own, because a refusal leaves the checkout on the scratch
  // branch.
  for (const auto& c : cases) {
    GitRepo repo;
    Plan p = conflicting_plan(repo);
    leave_interrupted_dry_merge(repo, p);
    c.after(repo);
    // Taken after the user's step, so a commit made there is part of what must not move.
    const std::string head = repo.git({"rev-parse", "HEAD"});
    auto refused = plan::dry_merge_plan(repo.root(), p.id);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_NE(refused.error().message().find(c.refusal), std::string::npos) << c.what << ": " << refused.error().message();
    EXPECT_FALSE(plan::merge_sub_plan(repo.root(), p.id, p.sub_plans[0], std::nullopt)) << c.what;
    EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "cvn-dry-0a1b2c3d") << c.what;
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), head) << c.what;
  }
}

// A branch of the user's that only begins like a scratch branch is theirs:
// merges land on it as on any other.
TEST(PlanMerge, AUsersBranchNamedLikeAScratchBranchIsLeftToThem) {
  GitRepo repo;
  Plan p = conflicting_plan(repo);
  // Not this plan's scratch name, cvn-dry-0a1b2c3d, and no start is recorded for it.
  repo.git({"checkout", "-q", "-b", "cvn-dry-feature"});
  ASSERT_TRUE(plan::merge_sub_plan(repo.root(), p.id, p.sub_plans[0], std::nullopt));
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "cvn-dry-feature");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "plan/0a1b2c3d/a: merge");
}
