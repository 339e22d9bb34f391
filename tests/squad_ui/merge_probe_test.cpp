// The merge dialog's git probes and its background check, against real git
// in a temp folder, with the check itself swapped for fakes.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "squad_ui/merge_dialog.h"
#include "squad_ui/squad_ops.h"
#include "support/eventually.h"

namespace {

using squad_ui_testing::SquadRepo;
using squad_ui_testing::git;
using squad_ui_testing::write_text;

// The number of files both sides wrote since branching decides each expected count. The clean
// branch only adds b.txt, which main never touches, so it is the one that merges.
TEST(MergeProbes, CommitsAheadAndTrialMergeConflicts) {
  SquadRepo repo;
  auto clean = repo.add_agent("clean", "b.txt", "new file\n");
  auto clash = repo.add_agent("clash", "a.txt", "agent one\n");
  // Three files conflict between these two branches.
  auto wide = repo.add_agent("wide", "a.txt", "agent two\n");
  // A second commit puts this branch two ahead of main, where the other agents are one ahead. With
  // a.txt from add_agent it now holds three files that main also changes.
  write_text(wide.worktree / "c.txt", "wide c\n");
  write_text(wide.worktree / "d.txt", "wide d\n");
  git(wide.worktree, {"add", "."});
  git(wide.worktree, {"commit", "-q", "-m", "more"});
  // Main writes the same three names in a commit of its own, so clash collides on a.txt alone and
  // wide on all three.
  write_text(repo.root() / "a.txt", "main changed\n");
  write_text(repo.root() / "c.txt", "main c\n");
  write_text(repo.root() / "d.txt", "main d\n");
  git(repo.root(), {"add", "."});
  git(repo.root(), {"commit", "-q", "-m", "main moves"});

  // Only commits that main lacks are counted. Main's own later commit does not raise or lower the
  // number, so clean stays at 1.
  EXPECT_EQ(squad_tui::ahead_count(repo.root(), "main", clean.branch), 1u);
  EXPECT_EQ(squad_tui::ahead_count(repo.root(), "main", wide.branch), 2u);
  // An unknown branch reads as 0, the same as a branch with nothing to merge, so a caller cannot
  // tell the two apart by this number.
  EXPECT_EQ(squad_tui::ahead_count(repo.root(), "main", "no-such-branch"), 0u);

  // A merge without conflicts is nullopt, not 0; a number appears only when there is something to
  // resolve.
  EXPECT_EQ(squad_tui::merge_tree_conflicts(repo.root(), "main", clean.branch), std::nullopt);
  // git lists the file, a blank line, then its messages about it: one file.
  EXPECT_EQ(squad_tui::merge_tree_conflicts(repo.root(), "main", clash.branch), 1u);
  EXPECT_EQ(squad_tui::merge_tree_conflicts(repo.root(), "main", wide.branch), 3u);
  // A failing merge-tree without a file list still counts as a conflict.
  EXPECT_EQ(squad_tui::merge_tree_conflicts(repo.root(), "main", "no-such-branch"), 1u);

  EXPECT_EQ(squad_tui::current_branch(repo.root()), "main");
  // Where git can name no branch, the result is nullopt rather than an empty name.
  EXPECT_EQ(squad_tui::current_branch(repo.base()), std::nullopt);
}

// A check whose answer the test releases when it wants.
struct HeldCheck {
  // Guards released and answer; calls is atomic because it is raised before this lock is taken.
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  // Empty until release fills it. The check dereferences it as soon as released is true, so both
  // change under the same lock.
  std::optional<base::Result<conductor::SemanticConflictReport>> answer;
  std::atomic<int> calls = 0;

  // released stays true from here on, so a check that starts later returns at once with the same
  // answer.
  void release(base::Result<conductor::SemanticConflictReport> result) {
    std::lock_guard guard(lock);
    answer = std::move(result);
    released = true;
    changed.notify_all();
  }
};

// The check as the table holds it; it shares the held answer, so a thread
// still returning after the test has ended finds it alive.
auto check_of(const std::shared_ptr<HeldCheck>& held) {
  return [held](const std::filesystem::path&, const std::string&, const std::string&) {
    // Counted before blocking: calls shows that a check was entered, not that it returned.
    ++held->calls;
    std::unique_lock guard(held->lock);
    // The condition covers both a wakeup without a release and a release that came before the wait
    // began.
    held->changed.wait(guard, [&] { return held->released; });
    return *held->answer;
  };
}

// The names need no repository behind them, since the swapped-in checks ignore their arguments.
squad_tui::MergeDialog open_dialog() {
  squad_tui::MergeDialog dialog;
  dialog.branch = "squad/x";
  dialog.default_branch = "main";
  dialog.current_branch = "main";
  return dialog;
}

TEST(MergeCheck, AnswersBecomeGateStatesOnlyThroughThePoll) {
  struct Case {
    std::string name;
    base::Result<conductor::SemanticConflictReport> answer;
    std::string expected;  // "clean", "conflicts:<n>:<reason>" or "unavailable:<text>"
  };
  // Two conflicts show that the gate carries the full count but only the first reason:
  // "conflicts:2:caller breaks".
  conductor::SemanticConflictReport two{"abc", {{"f", {}, {}, "caller breaks"}, {"g", {}, {}, "second"}}};
  std::vector<Case> cases = {
      {"clean", conductor::SemanticConflictReport{"abc", {}}, "clean"},
      {"two conflicts", two, "conflicts:2:caller breaks"},
      {"error", base::fail("branch 'x' cannot be resolved"), "unavailable:branch 'x' cannot be resolved"},
  };
  for (auto& test : cases) {
    SCOPED_TRACE(test.name);
    squad_tui::ScopedSquadOps restore;
    auto held = std::make_shared<HeldCheck>();
    squad_tui::squad_ops().semantic_conflicts = check_of(held);
    auto dialog = open_dialog();
    dialog.start_check("/tmp");
    // The check is still held here, so this poll must find nothing; the expectation does not
    // depend on thread timing.
    dialog.poll_check();
    EXPECT_TRUE(std::holds_alternative<squad_tui::GateRunning>(dialog.gate));
    held->release(test.answer);
    ASSERT_TRUE(testing_support::eventually([&] {
      dialog.poll_check();
      return !std::holds_alternative<squad_tui::GateRunning>(dialog.gate);
    }));
    std::string got;
    if (std::holds_alternative<squad_tui::GateClean>(dialog.gate)) got = "clean";
    if (auto* c = std::get_if<squad_tui::GateConflicts>(&dialog.gate))
      got = "conflicts:" + std::to_string(c->count) + ":" + c->reason;
    if (auto* u = std::get_if<squad_tui::GateUnavailable>(&dialog.gate)) got = "unavailable:" + u->text;
    EXPECT_EQ(got, test.expected);
    // Taking the answer also lets go of the receiver, so no channel is left to poll.
    EXPECT_FALSE(dialog.gate_rx);
  }
}

TEST(MergeCheck, SilentChecksEndAsTimedOutOrGateTaskEnded) {
  squad_tui::ScopedSquadOps restore;
  auto never = std::make_shared<HeldCheck>();
  squad_tui::squad_ops().semantic_conflicts = check_of(never);
  auto dialog = open_dialog();
  dialog.start_check("/tmp");
  // This makes 49 polls, which must leave the gate running; the 50th, two lines down, ends it. The
  // limit counts polls, not elapsed time.
  for (int pass = 1; pass < 50; ++pass) dialog.poll_check();
  EXPECT_TRUE(std::holds_alternative<squad_tui::GateRunning>(dialog.gate));
  dialog.poll_check();
  ASSERT_TRUE(std::holds_alternative<squad_tui::GateUnavailable>(dialog.gate));
  EXPECT_EQ(std::get<squad_tui::GateUnavailable>(dialog.gate).text, "timed out");
  // A re-check starts from zero; the old check's late answer goes nowhere.
  dialog.start_check("/tmp");
  // Both checks wait on the same held object, so this frees the old one and the new one together.
  never->release(conductor::SemanticConflictReport{});
  EXPECT_TRUE(testing_support::eventually([&] {
    dialog.poll_check();
    return std::holds_alternative<squad_tui::GateClean>(dialog.gate);
  }));

  // A check that dies without answering.
  squad_tui::squad_ops().semantic_conflicts =
      [](const std::filesystem::path&, const std::string&, const std::string&)
      -> base::Result<conductor::SemanticConflictReport> { throw std::runtime_error("boom"); };
  dialog.start_check("/tmp");
  ASSERT_TRUE(testing_support::eventually([&] {
    dialog.poll_check();
    return !std::holds_alternative<squad_tui::GateRunning>(dialog.gate);
  }));
  ASSERT_TRUE(std::holds_alternative<squad_tui::GateUnavailable>(dialog.gate));
  // The gate shows a fixed text; the exception's own "boom" does not reach the dialog.
  EXPECT_EQ(std::get<squad_tui::GateUnavailable>(dialog.gate).text, "gate task ended");
}

TEST(MergeCheck, ADroppedDialogLetsTheCheckFinishIntoNothing) {
  squad_tui::ScopedSquadOps restore;
  auto held = std::make_shared<HeldCheck>();
  squad_tui::squad_ops().semantic_conflicts = check_of(held);
  {
    auto dialog = open_dialog();
    dialog.start_check("/tmp");
    // The check is still blocked here and is released only after the dialog is gone. If drop or
    // the destructor waited for it, the test would hang.
    dialog.drop();
    EXPECT_FALSE(dialog.gate_rx);
  }
  held->release(conductor::SemanticConflictReport{});
  // The check thread may start before or after the release; since released stays true, either
  // order ends with one call.
  EXPECT_TRUE(testing_support::eventually([&] { return held->calls == 1; }));
}

}  // namespace
