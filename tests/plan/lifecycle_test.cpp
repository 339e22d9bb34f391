// Update, archive, delete and reconcile on real git, and the exit-code
// and liveness readings reconciliation relies on.
#include "plan/lifecycle.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "plan/git_repo.h"
#include "plan/plan_files.h"
#include "plan/reconcile.h"
#include "plan/worktrees.h"

namespace {

namespace fs = std::filesystem;
using plan::Plan;
using plan::SubPlan;
using plan::SubPlanStatus;
using plan_testing::GitRepo;

// Drives plans through update, archive, delete and reconcile in a temporary git repository, then
// reads the plan files and worktrees back to see what each step left behind. saved_plan writes a
// plan under a fixed id, which load uses to fetch it again, so each test works with that one plan.
// The reconcile tests add real processes, since a sub-plan's outcome depends on its exit file, on
// whether its agent is alive and on whether a waiter still holds the log.
Plan saved_plan(const fs::path& root, std::vector<std::string> names) {
  Plan p;
  p.id = "0a1b2c3d";
  p.title = "T";
  for (auto& name : names) p.sub_plans.push_back(SubPlan::create(p.id, name, "", {}, {}));
  EXPECT_TRUE(plan::save_plan(root, p));
  return p;
}

// The two dereferences unwrap the result and then the optional inside it, so the plan must exist
// among the active ones.
Plan load(const fs::path& root) { return **plan::load_plan(root, "0a1b2c3d"); }

TEST(PlanLifecycle, UpdateReplacesAndAddsThenMakesOnlyMissingWorktrees) {
  GitRepo repo;
  Plan p = saved_plan(repo.root(), {"a"});
  // A merged sub-plan needs no worktree: the update changes its description but leaves its
  // worktree path empty, while the new sub-plan b gets one.
  p.sub_plans[0].status = SubPlanStatus::Merged;
  ASSERT_TRUE(plan::save_plan(repo.root(), p));
  auto lines = plan::update_plan(repo.root(), p.id, {{"a", "new", {"x.rs"}, {}}, {"b", "", {"y.rs"}, {"a"}}}, std::nullopt);
  ASSERT_TRUE(lines) << lines.error().message();
  EXPECT_EQ(*lines, "updated: a\nadded: b");
  Plan after = load(repo.root());
  EXPECT_EQ(after.sub_plans[0].description, "new");
  EXPECT_FALSE(after.sub_plans[0].worktree_path);
  // The README comes from the repository's first commit, so finding it shows a real checkout and
  // not just an empty folder.
  EXPECT_TRUE(fs::exists(repo.temp() / "shop-plan-b/README.md"));
  EXPECT_EQ(after.sub_plans[1].branch, "plan/0a1b2c3d/b");
}

// A plan made with its own worktree root keeps its worktrees there: an
// update without that argument finds them where they were recorded and
// makes only the new sub-plan's.
TEST(PlanLifecycle, UpdateOfAPlanMadeWithAWorktreeRootKeepsTheRecordedPaths) {
  GitRepo repo;
  Plan p = saved_plan(repo.root(), {"a"});
  ASSERT_TRUE(plan::create_worktrees(repo.root(), p, std::string("../trees")));
  ASSERT_TRUE(plan::save_plan(repo.root(), p));
  // The path is kept from before the update, to show that updating a without the root argument
  // does not move it to the default place.
  const std::string recorded = *p.sub_plans[0].worktree_path;
  EXPECT_NE(recorded.find("trees"), std::string::npos) << recorded;
  auto lines = plan::update_plan(repo.root(), p.id, {{"a", "again", {}, {}}, {"b", "", {}, {}}}, std::nullopt);
  ASSERT_TRUE(lines) << lines.error().message();
  EXPECT_EQ(*lines, "updated: a\nadded: b");
  Plan after = load(repo.root());
  EXPECT_EQ(*after.sub_plans[0].worktree_path, recorded);
  EXPECT_TRUE(fs::exists(fs::path(*after.sub_plans[1].worktree_path) / "README.md"));
}

TEST(PlanLifecycle, UpdateFailuresLeaveTheFileAsItWas) {
  GitRepo repo;
  saved_plan(repo.root(), {"a"});
  auto before = base::read_file(plan::plans_dir(repo.root()) / "0a1b2c3d.json");
  struct Case {
    std::vector<plan::SubPlanSpec> specs;
    std::string error;
  };
  // Each case breaks one rule: a file claimed twice, a dependency that is neither in the plan nor
  // in the update, and a name with a forbidden character, of which the first is reported.
  for (const Case& c : std::vector<Case>{
           {{{"a", "", {"x.rs"}, {}}, {"b", "", {"x.rs"}, {}}}, "file 'x.rs' claimed by both 'a' and 'b'"},
           {{{"b", "", {}, {"zz"}}}, "'b' depends on unknown sub-plan 'zz'"},
           {{{"../b", "", {}, {}}}, "invalid character '.' in name '../b'; only [A-Za-z0-9_-] allowed"},
       }) {
    auto out = plan::update_plan(repo.root(), "0a1b2c3d", c.specs, std::nullopt);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.error);
    // Comparing the whole text shows that nothing was written, not even the valid sub-plan a of
    // the first case.
    EXPECT_EQ(*base::read_file(plan::plans_dir(repo.root()) / "0a1b2c3d.json"), *before);
  }
  EXPECT_EQ(plan::update_plan(repo.root(), "ffffffff", {}, std::nullopt).error().message(), "plan 'ffffffff' not found");
}

TEST(PlanLifecycle, ArchiveMovesTheFileAndSetsOrClearsTheReason) {
  GitRepo repo;
  Plan p = saved_plan(repo.root(), {"a"});
  // The plan already has a reason, so archiving without one has to erase it, not merely leave it
  // alone.
  p.archive_reason = "old";
  ASSERT_TRUE(plan::save_plan(repo.root(), p));
  ASSERT_TRUE(plan::archive_plan(repo.root(), p.id, std::nullopt));
  EXPECT_FALSE(fs::exists(plan::plans_dir(repo.root()) / "0a1b2c3d.json"));
  auto archived = plan::list_archived_plans(repo.root());
  ASSERT_EQ(archived->size(), 1u);
  EXPECT_TRUE((*archived)[0].archived_at);
  EXPECT_FALSE((*archived)[0].archive_reason);
  EXPECT_EQ(plan::archive_plan(repo.root(), "x", "r").error().message(), "plan 'x' not found");
  // An id that would lead out of the plans folder gets the same answer as an unknown one.
  EXPECT_EQ(plan::archive_plan(repo.root(), "../x", "r").error().message(), "plan '../x' not found");
}

TEST(PlanLifecycle, DeleteTearsDownWorktreesOfActiveOrArchivedPlans) {
  GitRepo repo;
  Plan p = saved_plan(repo.root(), {"a", "b"});
  ASSERT_TRUE(plan::create_worktrees(repo.root(), p, std::nullopt));
  // This sub-plan is added after create_worktrees, so it has neither a worktree nor a branch.
  // Deleting its branch fails, which becomes a warning and does not stop the rest of the deletion.
  p.sub_plans.push_back(SubPlan::create(p.id, "never", "", {}, {}));
  p.sub_plans.back().status = SubPlanStatus::InProgress;
  ASSERT_TRUE(plan::save_plan(repo.root(), p));
  ASSERT_TRUE(plan::archive_plan(repo.root(), p.id, "done"));
  auto warnings = plan::delete_plan(repo.root(), p.id);
  ASSERT_TRUE(warnings) << warnings.error().message();
  ASSERT_EQ(warnings->size(), 1u);
  EXPECT_TRUE((*warnings)[0].starts_with("never: git branch -D failed: ")) << (*warnings)[0];
  EXPECT_FALSE(fs::exists(repo.temp() / "shop-plan-a"));
  EXPECT_FALSE(repo.branch_exists("plan/0a1b2c3d/b"));
  EXPECT_TRUE(plan::list_archived_plans(repo.root())->empty());
  EXPECT_EQ(plan::delete_plan(repo.root(), p.id).error().message(),
            "plan '0a1b2c3d' not found (checked active and archived)");
}

TEST(PlanReconcile, ExitCodeTexts) {
  testing_support::TempDir dir;
  struct Case {
    std::string text;
    std::optional<std::int32_t> code;
  };
  // Surrounding whitespace and one leading sign are accepted. The last text is a number, but it is
  // above 2147483647, the largest 32-bit value, and so gives no code rather than a wrapped one.
  for (const Case& c : std::vector<Case>{{"0", 0}, {" 2\n", 2}, {"-1", -1}, {"+7", 7}, {"abc", std::nullopt},
                                         {"", std::nullopt}, {"-", std::nullopt}, {"+-1", std::nullopt},
                                         {"99999999999", std::nullopt}}) {
    dir.write("logs/s.exit", c.text);
    // The reader is given the path of the log and looks for the .exit file beside it.
    EXPECT_EQ(plan::read_exit_code((dir.path() / "logs/s.log").string()), c.code) << c.text;
  }
  EXPECT_EQ(plan::read_exit_code((dir.path() / "logs/none.log").string()), std::nullopt);
}

// A dispatched sub-plan's outcome by exit text and the agent's process:
// live, dead (never existed) or a zombie child of this test.
TEST(PlanReconcile, SettlesByExitTextThenByProcess) {
  GitRepo repo;
  // The child exits at once but is not waited for until later, so it stays a zombie: its pid still
  // exists although the process has ended. The loop that follows ends when pid_alive reports such
  // a process as gone.
  pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  while (plan::pid_alive(static_cast<std::uint32_t>(zombie))) usleep(1000);
  EXPECT_TRUE(plan::pid_alive(static_cast<std::uint32_t>(getpid())));
  const std::uint32_t live = static_cast<std::uint32_t>(getpid());
  const std::uint32_t dead = 0x3fffff0;
  struct Case {
    std::optional<std::string> exit_text;
    std::uint32_t pid;
    SubPlanStatus expected;
  };
  // The exit text is looked at first, and one that is no number counts as missing. So "abc" with a
  // live pid stays dispatched, while an empty text with a dead pid fails.
  const std::vector<Case> cases{
      {"0", live, SubPlanStatus::Completed},     {" 2\n", live, SubPlanStatus::Failed},
      {"-1", dead, SubPlanStatus::Failed},       {"abc", live, SubPlanStatus::Dispatched},
      {"", dead, SubPlanStatus::Failed},         {std::nullopt, static_cast<std::uint32_t>(zombie), SubPlanStatus::Failed},
      {std::nullopt, live, SubPlanStatus::Dispatched},
  };
  Plan p = saved_plan(repo.root(), {});
  for (size_t i = 0; i < cases.size(); ++i) {
    SubPlan sub = SubPlan::create(p.id, fmt::format("s{}", i), "", {}, {});
    sub.status = SubPlanStatus::Dispatched;
    sub.dispatch_pid = cases[i].pid;
    fs::path log = repo.root() / fmt::format(".cvn/dispatch-logs/{}/s{}.log", p.id, i);
    sub.dispatch_log = log.string();
    if (cases[i].exit_text) repo.write(fmt::format(".cvn/dispatch-logs/{}/s{}.exit", p.id, i), *cases[i].exit_text);
    p.sub_plans.push_back(sub);
  }
  // A completion time that is already there must survive; the check below still expects 5.
  p.sub_plans[0].completed_at_ms = 5;
  ASSERT_TRUE(plan::save_plan(repo.root(), p));
  auto report = plan::reconcile_plan_report(repo.root(), p.id);
  ASSERT_TRUE(report && report->has_value());
  EXPECT_EQ((*report)->title, "T");
  // Of the seven sub-plans, the two with a live pid and no usable exit code stay dispatched, which
  // leaves five changes.
  EXPECT_EQ((*report)->changes.size(), 5u);
  EXPECT_EQ((*report)->changes[0], (std::pair<std::string, std::string>{"s0", "Completed"}));
  Plan after = load(repo.root());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(after.sub_plans[i].status, cases[i].expected) << i;
  EXPECT_EQ(after.sub_plans[0].completed_at_ms, 5u);
  // Reconcile leaves the pid in place, whereas the waiter of a detached run clears it.
  EXPECT_EQ(after.sub_plans[0].dispatch_pid, live);
  // The zombie is reaped here and not earlier, because the reconcile above needs its pid to be
  // still taken.
  waitpid(zombie, nullptr, 0);
  // Nothing left to settle: no report and the file is not rewritten.
  auto mtime = fs::last_write_time(plan::plans_dir(repo.root()) / "0a1b2c3d.json");
  // The call succeeds but holds no report, which is how "nothing to do" differs from a failure.
  // The unchanged file time shows that the plan was not saved again.
  auto again = plan::reconcile_plan_report(repo.root(), p.id);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->has_value());
  EXPECT_EQ(fs::last_write_time(plan::plans_dir(repo.root()) / "0a1b2c3d.json"), mtime);
  EXPECT_TRUE(plan::reconcile_all_plans(repo.root()).empty());
  // An unknown plan is no error here; it counts as nothing changed.
  EXPECT_EQ(*plan::reconcile_dispatched(repo.root(), "ffffffff"), false);
}

// The agent's end and its exit code are two steps of its waiter: between
// them the agent is gone, and only the waiter's hold on the log says a
// result is on the way.
TEST(PlanReconcile, AnAgentGoneWhileItsWaiterHoldsTheLogIsNotStranded) {
  GitRepo repo;
  const std::uint32_t dead = 0x3fffff0;
  Plan p = saved_plan(repo.root(), {});
  SubPlan sub = SubPlan::create(p.id, "s", "", {}, {});
  sub.status = SubPlanStatus::Dispatched;
  sub.dispatch_pid = dead;
  const fs::path log = repo.root() / fmt::format(".cvn/dispatch-logs/{}/s.log", p.id);
  repo.write(fmt::format(".cvn/dispatch-logs/{}/s.log", p.id), "");
  sub.dispatch_log = log.string();
  p.sub_plans.push_back(sub);
  ASSERT_TRUE(plan::save_plan(repo.root(), p));

  // One pipe tells the test that the child holds the log, the other tells the child to end. Both
  // steps wait for a byte, so no sleep has to guess the timing.
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t waiter = fork();
  // The child plays the waiter. It keeps its hold on the log until it exits, so it blocks on the
  // read to stay alive during the checks.
  if (waiter == 0) {
    (void)plan::hold_dispatch_log(log);
    (void)!::write(held[1], "h", 1);
    char byte;
    (void)!::read(release[0], &byte, 1);
    _exit(0);
  }
  char byte;
  // Blocks until the child has taken its hold; checking sooner could find the log free.
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  EXPECT_TRUE(plan::dispatch_waiter_running(log.string()));
  // The agent's pid is dead, yet the held log means an exit code may still come, so reconcile has
  // to leave the sub-plan dispatched.
  EXPECT_FALSE(plan::dispatch_stranded(dead, log.string()));
  EXPECT_EQ(*plan::reconcile_dispatched(repo.root(), p.id), false);
  EXPECT_EQ(load(repo.root()).sub_plans[0].status, SubPlanStatus::Dispatched);

  (void)!::write(release[1], "r", 1);
  // Waiting for the child to end makes sure its hold is gone before the next checks.
  waitpid(waiter, nullptr, 0);
  EXPECT_FALSE(plan::dispatch_waiter_running(log.string()));
  EXPECT_TRUE(plan::dispatch_stranded(dead, log.string()));
  // With no log to look at, the dead pid alone decides.
  EXPECT_TRUE(plan::dispatch_stranded(dead, std::nullopt));
  // The same plan that was left alone a moment ago is now settled as failed, and the one
  // difference is that the waiter is gone.
  EXPECT_EQ(*plan::reconcile_dispatched(repo.root(), p.id), true);
  EXPECT_EQ(load(repo.root()).sub_plans[0].status, SubPlanStatus::Failed);
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

}  // namespace
