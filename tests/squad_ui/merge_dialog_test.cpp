// The merge dialog against real git: a clean merge retires the agent's
// worktree, branch and roster entry; a textual conflict offers only cancel;
// the user's branch is checked out again after a merge into the default
// branch, and a switch back that fails names the branch left checked out.
#include <gtest/gtest.h>

#include "git_fixture.h"
#include "base/text.h"
#include "memory/local_memory.h"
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
    squad_tui::squad_ops().open_windows = [](std::string_view) { return std::optional<std::vector<std::string>>(); };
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

}  // namespace
