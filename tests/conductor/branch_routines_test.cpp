/*
 * Checks the routines that choose a base branch, read the current one, turn a task title into a
 * slug and pick a skill for a task, and also a fixed text block placed in front of agents' work.
 * The branch tests run against throwaway repositories and change their refs step by step, so each
 * expectation depends on the git commands before it. The slug and skill tests are plain tables of
 * input and result.
 */
#include "conductor/branch_routines.h"

#include <gtest/gtest.h>

#include "plan/git_repo.h"
#include "records/tool_use_directive.h"

namespace {

using plan_testing::GitRepo;

TEST(DefaultBranch, PrefersOriginHeadThenMainMasterAndTheCurrentBranch) {
  GitRepo repo;
  EXPECT_EQ(conductor::default_branch(repo.root()), "main");

  // origin's HEAD wins over a local main.
  repo.git({"update-ref", "refs/remotes/origin/trunk", "HEAD"});
  // Both refs are written locally, so origin's HEAD exists without a remote or any network access.
  // The target ref has to point at a commit first, which the update-ref above does.
  repo.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/trunk"});
  EXPECT_EQ(conductor::default_branch(repo.root()), "trunk");
  repo.git({"symbolic-ref", "--delete", "refs/remotes/origin/HEAD"});

  // Neither main nor master: the branch checked out.
  repo.git({"branch", "-m", "main", "feature/x"});
  EXPECT_EQ(conductor::default_branch(repo.root()), "feature/x");
  // feature/x is still checked out, so this shows that an existing master beats the current
  // branch.
  repo.git({"branch", "master"});
  EXPECT_EQ(conductor::default_branch(repo.root()), "master");
}

// The two routines treat failure differently: default_branch still gives a usable name, while
// current_branch gives an empty optional.
TEST(DefaultBranch, OutsideARepositoryFallsBackToMain) {
  testing_support::TempDir dir;
  EXPECT_EQ(conductor::default_branch(dir.path()), "main");
  EXPECT_FALSE(conductor::current_branch(dir.path() / "missing").has_value());
}

TEST(CurrentBranch, DetachedHeadReadsHead) {
  GitRepo repo;
  EXPECT_EQ(conductor::current_branch(repo.root()), "main");
  repo.git({"checkout", "-q", "--detach"});
  EXPECT_EQ(conductor::current_branch(repo.root()), "HEAD");
}

// Each run of other characters, including the bytes of accented letters, becomes one dash, and
// dashes at the ends are dropped: "ünïcödé" gives n-c-d. With 39 letters and " b" the slug would
// be 41 long; the cut at 40 ends on the dash, which is removed, leaving 39. If nothing remains,
// the result is "task".
TEST(Slugify, KeepsLettersAndDigitsJoinedBySingleDashes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Add OAuth2 login!", "add-oauth2-login"},
      {"  --Café au lait--  ", "caf-au-lait"},
      {"", "task"},
      {"!!!", "task"},
      {"ünïcödé", "n-c-d"},
      // The 40-character cut must not leave a dash at the end.
      {std::string(39, 'a') + " b", std::string(39, 'a')},
      {std::string(50, 'z'), std::string(40, 'z')},
  };
  for (const auto& c : cases) EXPECT_EQ(conductor::slugify(c.in), c.out) << c.in;
}

// Matching ignores case and the order of words in the task. "Fix the flaky TEST" holds both fix
// and test, and the test row wins because it comes earlier. Reordering the rows of the skill table
// can therefore change results.
TEST(SkillForTask, FirstMatchingRowWins) {
  struct Case {
    const char* task;
    const char* skill;
  } cases[] = {
      {"Fix the flaky TEST", "write_tests"},
      {"refactor and fix", "refactor_safely"},
      {"An error in parsing", "fix_bug"},
      {"doc the API", "document_function"},
      {"docx export", "explain_function"},  // "doc" counts only with a blank after it
      {"please review", "review_diff"},
      {"rename the module", "migrate_callers"},
      {"remove unused code", "audit_dead_code"},
      {"impact of the change", "summarize_pr_impact"},
      {"open a pr now", "summarize_pr_impact"},
      {"explain this", "explain_function"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conductor::skill_for_task(c.task), c.skill) << c.task;
  }
}

TEST(ToolUseDirective, IsTheFixedCalloutEndingInAnEmptyLine) {
  EXPECT_EQ(records::TOOL_USE_DIRECTIVE.size(), 892u);
  EXPECT_TRUE(records::TOOL_USE_DIRECTIVE.starts_with("> [!IMPORTANT] **Use Corvane (`cvn`) MCP tools"));
  EXPECT_TRUE(records::TOOL_USE_DIRECTIVE.ends_with("raw file reads.\n\n"));
}

}  // namespace
