// The merge dialog against real git: a clean merge retires the agent's
// worktree, branch and roster entry; a textual conflict offers only cancel;
// the user's branch is checked out again after a merge into the default
// branch, and a switch back that fails names the branch left checked out.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "base/text.h"
#include "memory/local_memory.h"
#include "squad/agent_runs.h"
#include "squad_ui/squad_app.h"
#include "squad_ui/squad_ops.h"
#include "support/eventually.h"
#include "support/scoped_env.h"

namespace {

using squad_tui::InputMode;
using squad_ui_testing::git;
using squad_ui_testing::SquadRepo;
using squad_ui_testing::write_text;

std::string trimmed(std::string text) { return std::string(base::trim_white_space(text)); }

class MergeDialogTest : public ::testing::Test {
 protected:
  MergeDialogTest() {
    env.set("HOME", (repo.base() / "home").string());
    // The check answers at once unless a test says otherwise.
    squad_tui::squad_ops().semantic_conflicts = [this](const std::filesystem::path&, const std::string&,
                                                       const std::string&) { return gate_answer; };
    // No tmux server of the user's is asked for the session's windows.
    squad_tui::squad_ops().session_windows = [](std::string_view) { return squad_tui::SessionWindows{}; };
  }

  squad_tui::SquadApp& open(std::size_t focus = 0) {
    app = squad_tui::SquadApp::create(repo.root());
    app.refresh();
    app.focus = focus;
    app.handle_key(squad_tui::KeyPress{terminal::Key::Char, 'm', false});
    return app;
  }
  void wait_for_gate() {
    ASSERT_TRUE(app.merge);
    ASSERT_TRUE(testing_support::eventually([&] {
      app.poll_merge_check();
      return !std::holds_alternative<squad_tui::GateRunning>(app.merge->gate);
    }));
  }
  // A merge that is no fast-forward needs a name for its commit.
  void name_git_commits() {
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) env.set(name, "Test");
    for (const char* mail : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) env.set(mail, "test@example.invalid");
  }
  void press(char32_t c) { app.handle_key(squad_tui::KeyPress{terminal::Key::Char, c, false}); }

  testing_support::ScopedEnv env;
  squad_tui::ScopedSquadOps restore;
  SquadRepo repo;
  base::Result<conductor::SemanticConflictReport> gate_answer = conductor::SemanticConflictReport{};
  squad_tui::SquadApp app;
};

TEST_F(MergeDialogTest, CleanMergeRetiresTheWorktreeBranchAndRosterEntry) {
  auto agent = repo.add_agent("alpha", "b.txt", "alpha's work\n");
  repo.add_agent("beta", "c.txt", "beta's work\n");
  // Two memories in the agent's namespace, one already folded in before.
  ASSERT_TRUE(local_memory::append_entry("wt-alpha", {"m1", "first", {}, "", "wt-alpha"}));
  ASSERT_TRUE(local_memory::append_entry("wt-alpha", {"m2", "second", {}, "", "wt-alpha"}));
  ASSERT_TRUE(local_memory::append_entry("proj", {"x", "first", {"src-id:m1"}, "", "proj"}));

  open();
  ASSERT_TRUE(app.merge);
  EXPECT_EQ(app.mode, InputMode::MergeConfirm);
  EXPECT_EQ(app.merge->ahead, 1u);
  EXPECT_FALSE(app.merge->conflict_files);
  EXPECT_EQ(app.merge->memories, 1u);
  EXPECT_FALSE(app.merge->dirty);
  // "y" waits while the check runs.
  press('y');
  EXPECT_FALSE(app.merge->result_lines);
  wait_for_gate();
  press('y');
  ASSERT_TRUE(app.merge && app.merge->result_lines);
  EXPECT_TRUE(app.merge->result_ok);
  EXPECT_EQ(*app.merge->result_lines,
            (std::vector<std::string>{"✓ 1 commit(s) merged → main", "⌥ 1 memories folded in", "∅ worktree + branch retired"}));
  EXPECT_EQ(app.toast, "merged @alpha");
  EXPECT_FALSE(std::filesystem::exists(agent.worktree));
  EXPECT_EQ(trimmed(git(repo.root(), {"branch", "--list", agent.branch})), "");
  EXPECT_TRUE(std::filesystem::exists(repo.root() / "b.txt"));
  ASSERT_EQ(app.agents.size(), 1u);
  EXPECT_EQ(app.agents[0].window, "beta");
  // The report stays until a key; "y" closes instead of merging twice.
  press('y');
  EXPECT_FALSE(app.merge);
  EXPECT_EQ(app.mode, InputMode::Normal);
}

TEST_F(MergeDialogTest, TextualConflictOffersOnlyCancel) {
  repo.add_agent("clash", "a.txt", "agent's line\n");
  write_text(repo.root() / "a.txt", "main's line\n");
  git(repo.root(), {"commit", "-qam", "main moves"});
  open();
  ASSERT_TRUE(app.merge);
  EXPECT_EQ(app.merge->conflict_files, 1u);
  wait_for_gate();
  press('y');
  press('y');
  EXPECT_FALSE(app.merge->result_lines);
  EXPECT_EQ(trimmed(git(repo.root(), {"status", "--porcelain", "--untracked-files=no"})), "");
  press('n');
  EXPECT_FALSE(app.merge);
  EXPECT_EQ(app.mode, InputMode::Normal);
}

TEST_F(MergeDialogTest, ConflictsArmThenMergeAndATargetChangeDisarms) {
  repo.add_agent("alpha", "b.txt", "work\n");
  gate_answer = conductor::SemanticConflictReport{"base", {{"f", {}, {}, "caller of f breaks"}}};
  open();
  wait_for_gate();
  press('y');
  EXPECT_TRUE(app.merge->override_armed);
  EXPECT_FALSE(app.merge->result_lines);
  app.handle_key(squad_tui::KeyPress{terminal::Key::Right, 0, false});
  EXPECT_FALSE(app.merge->override_armed);
  EXPECT_TRUE(app.merge->into_current);
  wait_for_gate();
  press('y');
  press('y');
  ASSERT_TRUE(app.merge->result_lines);
  EXPECT_TRUE(app.merge->result_ok);
}

TEST_F(MergeDialogTest, DirtyWorktreeIsKeptWithItsBranchAndRosterEntry) {
  auto agent = repo.add_agent("alpha", "b.txt", "work\n");
  write_text(agent.worktree / "b.txt", "still editing\n");
  gate_answer = base::fail("cannot index");
  open();
  EXPECT_TRUE(app.merge->dirty);
  wait_for_gate();
  ASSERT_TRUE(std::holds_alternative<squad_tui::GateUnavailable>(app.merge->gate));
  EXPECT_EQ(std::get<squad_tui::GateUnavailable>(app.merge->gate).text, "cannot index");
  press('y');
  ASSERT_TRUE(app.merge->result_lines);
  EXPECT_EQ(app.merge->result_lines->back(), "worktree kept (uncommitted)");
  EXPECT_TRUE(std::filesystem::exists(agent.worktree));
  EXPECT_EQ(trimmed(git(repo.root(), {"branch", "--list", agent.branch})), "+ " + agent.branch);
  ASSERT_EQ(app.agents.size(), 1u);
}

TEST_F(MergeDialogTest, MergeIntoTheDefaultBranchSwitchesBackToTheUsersBranch) {
  repo.add_agent("alpha", "b.txt", "work\n");
  git(repo.root(), {"checkout", "-q", "-b", "mine"});
  open();
  EXPECT_EQ(app.merge->default_branch, "main");
  EXPECT_EQ(app.merge->current_branch, "mine");
  wait_for_gate();
  press('y');
  ASSERT_TRUE(app.merge->result_lines);
  EXPECT_TRUE(app.merge->result_ok);
  EXPECT_EQ(app.merge->result_lines->front(), "✓ 1 commit(s) merged → main");
  EXPECT_EQ(trimmed(git(repo.root(), {"rev-parse", "--abbrev-ref", "HEAD"})), "mine");
  EXPECT_EQ(git(repo.root(), {"show", "main:b.txt"}), "work\n");
}

TEST_F(MergeDialogTest, FailedSwitchBackNamesTheBranchLeftCheckedOut) {
  repo.add_agent("alpha", "b.txt", "work\n");
  // The user's branch tracks block.txt; a hook after the merge leaves an
  // untracked block.txt on main, so checking the user's branch out fails.
  git(repo.root(), {"checkout", "-q", "-b", "mine"});
  write_text(repo.root() / "block.txt", "mine\n");
  git(repo.root(), {"add", "block.txt"});
  git(repo.root(), {"commit", "-qm", "mine tracks block"});
  auto hooks = repo.base() / "hooks";
  write_text(hooks / "post-merge", "#!/bin/sh\necho untracked > block.txt\n");
  std::filesystem::permissions(hooks / "post-merge", std::filesystem::perms::owner_all);
  git(repo.root(), {"config", "core.hooksPath", hooks.string()});
  open();
  wait_for_gate();
  press('y');
  ASSERT_TRUE(app.merge->result_lines);
  const auto& lines = *app.merge->result_lines;
  EXPECT_EQ(lines.front(), "✓ 1 commit(s) merged → main");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines.back().starts_with("⚠ couldn't switch back to mine: ")) << lines.back();
  EXPECT_TRUE(lines.back().ends_with(" — main is still checked out")) << lines.back();
  EXPECT_EQ(trimmed(git(repo.root(), {"rev-parse", "--abbrev-ref", "HEAD"})), "main");
}

TEST_F(MergeDialogTest, BlockedMergeIsAbortedAndTheUsersBranchComesBack) {
  auto agent = repo.add_agent("alpha", "b.txt", "work\n");
  git(repo.root(), {"checkout", "-q", "-b", "mine"});
  // git's trial merge is clean, but an untracked b.txt on main blocks it.
  git(repo.root(), {"checkout", "-q", "main"});
  git(repo.root(), {"checkout", "-q", "mine"});
  auto hooks = repo.base() / "hooks";
  write_text(hooks / "post-checkout", "#!/bin/sh\n[ \"$(git rev-parse --abbrev-ref HEAD)\" = main ] && echo x > b.txt\nexit 0\n");
  std::filesystem::permissions(hooks / "post-checkout", std::filesystem::perms::owner_all);
  git(repo.root(), {"config", "core.hooksPath", hooks.string()});
  open();
  wait_for_gate();
  press('y');
  ASSERT_TRUE(app.merge->result_lines);
  EXPECT_FALSE(app.merge->result_ok);
  EXPECT_TRUE(app.merge->result_lines->front().starts_with("merge blocked: ")) << app.merge->result_lines->front();
  EXPECT_EQ(app.merge->result_lines->size(), 1u);
  EXPECT_EQ(trimmed(git(repo.root(), {"rev-parse", "--abbrev-ref", "HEAD"})), "mine");
  EXPECT_TRUE(std::filesystem::exists(agent.worktree));
}

// The user is halfway through a merge of their own, its resolution staged:
// the dashboard's merge must neither land over it nor abort it.
TEST_F(MergeDialogTest, UsersMergeInProgressIsRefusedAndKeptWithItsResolution) {
  auto agent = repo.add_agent("alpha", "b.txt", "alpha's work\n");
  git(repo.root(), {"checkout", "-q", "-b", "side"});
  write_text(repo.root() / "a.txt", "side's line\n");
  git(repo.root(), {"commit", "-qam", "side"});
  git(repo.root(), {"checkout", "-q", "main"});
  write_text(repo.root() / "a.txt", "main's line\n");
  git(repo.root(), {"commit", "-qam", "main"});
  name_git_commits();
  ASSERT_FALSE(base::run_process({.argv = {"git", "-C", repo.root().string(), "merge", "-q", "side"}})->success());
  write_text(repo.root() / "a.txt", "the user's resolution\n");
  write_text(repo.root() / "notes.txt", "staged during the merge\n");
  git(repo.root(), {"add", "a.txt", "notes.txt"});

  open();
  EXPECT_FALSE(app.merge->conflict_files);
  wait_for_gate();
  press('y');
  ASSERT_TRUE(app.merge->result_lines);
  EXPECT_FALSE(app.merge->result_ok);
  EXPECT_TRUE(app.merge->result_lines->front().starts_with("merge blocked: a merge is already in progress"))
      << app.merge->result_lines->front();
  EXPECT_NE(trimmed(git(repo.root(), {"rev-parse", "-q", "--verify", "MERGE_HEAD"})), "");
  EXPECT_EQ(git(repo.root(), {"show", ":a.txt"}), "the user's resolution\n");
  EXPECT_EQ(git(repo.root(), {"show", ":notes.txt"}), "staged during the merge\n");
  EXPECT_TRUE(std::filesystem::exists(agent.worktree));
}

// An agent that goes on working after the merge keeps its worktree and
// branch: a commit it made meanwhile (here from a post-merge hook) and a
// turn still running are work the retirement would throw away.
TEST_F(MergeDialogTest, AgentStillWorkingKeepsItsWorktreeAndBranch) {
  // The second merge is no fast-forward.
  name_git_commits();
  auto late = repo.add_agent("late", "b.txt", "late's work\n");
  auto busy = repo.add_agent("busy", "c.txt", "busy's work\n");
  auto hooks = repo.base() / "hooks";
  write_text(hooks / "post-merge",
             "#!/bin/sh\nunset GIT_DIR GIT_INDEX_FILE GIT_WORK_TREE\ncase \"$(git log -1 --format=%s)\" in *late*)\n"
             "  git -C '" + late.worktree.string() +
                 "' -c user.name=a -c user.email=a@x commit -q --allow-empty -m 'made after the merge' ;;\nesac\n");
  std::filesystem::permissions(hooks / "post-merge", std::filesystem::perms::owner_all);
  git(repo.root(), {"config", "core.hooksPath", hooks.string()});
  pid_t turn = ::fork();
  if (turn == 0) {
    ::execlp("sleep", "sleep", "30", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(turn, 0);
  squad::record_turn_process(repo.root(), "busy", turn);
  squad::write_agent_status(repo.root(), "busy", "running:" + std::to_string(turn));

  struct Case {
    squad_ui_testing::AgentFixture agent;
    std::size_t focus;
    std::string kept;
  };
  for (const auto& [agent, focus, kept] :
       {Case{late, 0, "worktree + branch kept: squad/late has commits made since the merge began"},
        Case{busy, 1, "worktree + branch kept: @busy is still running"}}) {
    open(focus);
    ASSERT_EQ(app.merge->window, agent.window);
    wait_for_gate();
    press('y');
    ASSERT_TRUE(app.merge->result_lines);
    EXPECT_TRUE(app.merge->result_ok);
    EXPECT_EQ(app.merge->result_lines->back(), kept);
    EXPECT_TRUE(std::filesystem::exists(agent.worktree)) << agent.window;
    EXPECT_EQ(trimmed(git(repo.root(), {"branch", "--list", agent.branch})), "+ " + agent.branch);
    press('y');
  }
  EXPECT_EQ(trimmed(git(repo.root(), {"log", "-1", "--format=%s", late.branch})), "made after the merge");
  ::kill(turn, SIGKILL);
  ::waitpid(turn, nullptr, 0);
}

}  // namespace
