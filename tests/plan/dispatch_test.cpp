// Dispatch with a fake agent on real git: the command line, waiting and
// detached runs, exit codes and signals, a dispatcher killed mid-run, a
// stale exit file and a custom worktree root.
#include "plan/dispatch.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "plan/git_repo.h"
#include "plan/lifecycle.h"
#include "plan/plan_files.h"
#include "plan/reconcile.h"
#include "plan/worktrees.h"
#include "support/run_cvn.h"

namespace {

namespace fs = std::filesystem;
using plan::Plan;
using plan::SubPlan;
using plan::SubPlanStatus;
using plan_testing::GitRepo;

// Dispatches a shell script in place of the agent and checks what it was given, what the caller
// gets back and what the saved plan says afterwards. SetUp writes the script and steers it through
// environment variables, which the spawned processes inherit; make_plan then creates the worktree
// and saves the plan that each dispatch looks up by id. A waiting run returns the outcome itself,
// while a detached one returns a pid and is followed by polling the plan file. The environment
// belongs to the whole process, so SetUp resets each variable for every test.
class Dispatch : public testing::Test {
 protected:
  void SetUp() override {
    fake_ = repo_.temp() / "claude";
    // Each argument is recorded with a null byte after it, so quotes, spaces and newlines inside
    // an argument cannot be mistaken for a boundary. The output is printed before the sleep and
    // the signal, so even a killed run has some. With FAKE_SIGNAL set the script kills itself and
    // does not reach its exit line.
    std::ofstream(fake_) << "#!/bin/sh\n"
                            "pwd > \"$FAKE_RECORD.cwd\"\n"
                            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$FAKE_RECORD.argv\"\n"
                            "echo agent output\n"
                            "sleep \"${FAKE_SLEEP:-0}\"\n"
                            "if [ -n \"$FAKE_SIGNAL\" ]; then kill -\"$FAKE_SIGNAL\" $$; fi\n"
                            "exit \"${FAKE_EXIT:-0}\"\n";
    // The script is started as a program, so it needs the execute permission that a newly written
    // file lacks.
    fs::permissions(fake_, fs::perms::owner_all);
    ::setenv("CLAUDE_BIN", fake_.c_str(), 1);
    ::setenv("FAKE_RECORD", (repo_.temp() / "record").c_str(), 1);
    ::unsetenv("FAKE_SIGNAL");
    ::setenv("FAKE_EXIT", "0", 1);
    ::setenv("FAKE_SLEEP", "0", 1);
  }

  // The worktrees come before the save because create_worktrees records their paths in the plan,
  // and dispatch works from the saved copy.
  Plan make_plan(const std::optional<std::string>& worktree_root = std::nullopt) {
    Plan p;
    p.id = "0a1b2c3d";
    p.sub_plans.push_back(SubPlan::create(p.id, "api", "", {}, {}));
    EXPECT_TRUE(plan::create_worktrees(repo_.root(), p, worktree_root));
    EXPECT_TRUE(plan::save_plan(repo_.root(), p));
    return p;
  }

  // Every run, waited for or not, goes through cvn's own waiter.
  static plan::DispatchOptions cvn_waiter() { return {testing_support::cvn_binary()}; }

  // Reads the plan from disk on each call, so changes made by the waiter, another process, become
  // visible.
  SubPlan sub() { return (*plan::load_plan(repo_.root(), "0a1b2c3d"))->sub_plans[0]; }

  fs::path exit_file() const { return repo_.root() / ".cvn/dispatch-logs/0a1b2c3d/api.exit"; }

  // Waits (up to 20 s) for the waiter to settle the sub-plan.
  SubPlan settled() {
    for (int i = 0; i < 400; ++i) {
      SubPlan s = sub();
      if (s.status != SubPlanStatus::Dispatched) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // After a timeout the sub-plan is returned as it stands, so the caller's status check fails
    // instead of the test hanging.
    return sub();
  }

  // The false argument asks for a run that is not waited for; the result then carries the pid and
  // no exit code.
  base::Result<plan::DispatchOutcome> detached() {
    return plan::dispatch_sub_plan_agent(repo_.root(), "0a1b2c3d", "api", "go", false, {},
                                         {testing_support::cvn_binary()});
  }

  GitRepo repo_;
  fs::path fake_;
};

TEST_F(Dispatch, WaitingRunPassesThePromptAsOneArgumentInTheWorktree) {
  make_plan();
  // Quotes, a newline and a comma would split or change the prompt if it passed through a shell or
  // a list on the way.
  const std::string prompt = "fix \"it\"\nplease, now";
  auto out = plan::dispatch_sub_plan_agent(repo_.root(), "0a1b2c3d", "api", prompt, true, {"--x", "y"}, cvn_waiter());
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->exit_code, 0);
  EXPECT_EQ(out->output, "agent output\n");
  EXPECT_FALSE(out->pid);
  std::string argv = *base::read_file(repo_.temp() / "record.argv");
  // These arrays hold null bytes, so a string built from the bare pointer would stop after the
  // first argument. The explicit length, sizeof minus one, drops the terminator the compiler adds
  // and keeps the written null that ends the last argument.
  const char head[] = "--permission-mode\0bypassPermissions\0-p\0";
  const char tail[] = "--output-format\0json\0--x\0y\0";
  std::string expected = std::string(head, sizeof head - 1) + prompt + '\0' + std::string(tail, sizeof tail - 1);
  EXPECT_EQ(argv, expected);
  EXPECT_EQ(fs::path(std::string(base::trim(*base::read_file(repo_.temp() / "record.cwd")))),
            repo_.temp() / "shop-plan-api");
  // A waiting run hands its result to the caller and puts the status back, so even exit code 0
  // does not make the sub-plan Completed.
  EXPECT_EQ(sub().status, SubPlanStatus::Pending);
  ::setenv("FAKE_SIGNAL", "TERM", 1);
  auto killed = plan::dispatch_sub_plan_agent(repo_.root(), "0a1b2c3d", "api", "go", true, {}, cvn_waiter());
  ASSERT_TRUE(killed);
  // A run ended by a signal has no exit code at all; the signal number is reported in its own
  // field.
  EXPECT_FALSE(killed->exit_code);
  EXPECT_EQ(killed->end_signal, SIGTERM);
  EXPECT_EQ(killed->output, "agent output\n");
}

// A waiting run is on record while its agent works: a second dispatch into
// the worktree is refused and leaves the first agent's log alone, and once
// the agent is done the sub-plan is as it was.
TEST_F(Dispatch, AWaitingRunIsTheSubPlansAgentUntilItEnds) {
  make_plan();
  const fs::path go = repo_.temp() / "go";
  const fs::path gated = repo_.temp() / "gated-claude";
  // The agent runs until the go file appears, so the test, not a sleep, decides how long the
  // sub-plan stays busy.
  std::ofstream(gated) << "#!/bin/sh\necho working\nwhile [ ! -e '" << go.string() << "' ]; do sleep 0.05; done\nexit 2\n";
  fs::permissions(gated, fs::perms::owner_all);
  ::setenv("CLAUDE_BIN", gated.c_str(), 1);
  // A result needs some value before the thread assigns it. The test reads it after the join, so
  // the two threads do not touch it at the same time.
  base::Result<plan::DispatchOutcome> first = base::fail("not run");
  std::thread waiting([&] { first = plan::dispatch_sub_plan_agent(repo_.root(), "0a1b2c3d", "api", "go", true, {}, cvn_waiter()); });
  // The agent is let go and waited for on every way out of the test.
  struct Release {
    const fs::path& go;
    std::thread& waiting;
    // A failed ASSERT returns from the test early, and destroying a thread that is still joinable
    // ends the process. The go file has to be written before the join, or the join would wait for
    // an agent that is itself waiting.
    ~Release() {
      std::ofstream(go) << "";
      if (waiting.joinable()) waiting.join();
    }
  } release{go, waiting};
  // The pid appearing in the saved plan is the sign that the first run is on record; a second
  // dispatch before that could be accepted.
  for (int i = 0; i < 400 && !sub().dispatch_pid; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  SubPlan during = sub();
  EXPECT_EQ(during.status, SubPlanStatus::Dispatched);
  EXPECT_TRUE(during.dispatched_at_ms);
  ASSERT_TRUE(during.dispatch_pid);
  const fs::path log = repo_.root() / ".cvn/dispatch-logs/0a1b2c3d/api.log";
  // The log must already hold the agent's line, or the later comparison could not tell an
  // untouched log from one emptied by the second dispatch.
  for (int i = 0; i < 400 && base::read_file(log).value_or("").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // Both kinds of dispatch are refused while the worktree is busy, with the pid of the first agent
  // in the message.
  for (bool wait : {true, false}) {
    auto second = plan::dispatch_sub_plan_agent(repo_.root(), "0a1b2c3d", "api", "again", wait, {},
                                                {testing_support::cvn_binary()});
    ASSERT_FALSE(second) << wait;
    EXPECT_EQ(second.error().message(),
              fmt::format("sub_plan 'api' already has an agent running (pid {}): wait for it with code_plan_wait, or "
                          "stop it, before dispatching again",
                          *during.dispatch_pid));
  }
  EXPECT_EQ(base::read_file(log).value_or(""), "working\n");
  std::ofstream(go) << "";
  waiting.join();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->exit_code, 2);
  EXPECT_EQ(first->output, "working\n");
  // The pid, log and start time are all cleared and no exit file remains, unlike after a detached
  // run, which keeps its log path and exit file.
  SubPlan after = sub();
  EXPECT_EQ(after.status, SubPlanStatus::Pending);
  EXPECT_FALSE(after.dispatch_pid);
  EXPECT_FALSE(after.dispatch_log);
  EXPECT_FALSE(after.dispatched_at_ms);
  EXPECT_FALSE(fs::exists(exit_file()));
}

TEST_F(Dispatch, DetachedRunsSettleByExitCodeOrSignal) {
  make_plan();
  struct Case {
    const char* exit;
    const char* signal;
    std::string code;
    SubPlanStatus status;
  };
  // The cases run on the same sub-plan, so the second and third dispatch start from one that has
  // already settled. Death by signal is written to the exit file as -1 and counts as a failure.
  for (const Case& c : std::vector<Case>{{"0", nullptr, "0", SubPlanStatus::Completed},
                                         {"3", nullptr, "3", SubPlanStatus::Failed},
                                         {"0", "KILL", "-1", SubPlanStatus::Failed}}) {
    ::setenv("FAKE_EXIT", c.exit, 1);
    // The variable is not cleared between rounds, so a case with a signal has to come last.
    if (c.signal) ::setenv("FAKE_SIGNAL", c.signal, 1);
    auto out = detached();
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_TRUE(out->pid);
    SubPlan s = settled();
    EXPECT_EQ(s.status, c.status) << c.code;
    EXPECT_EQ(*base::read_file(exit_file()), c.code);
    EXPECT_FALSE(s.dispatch_pid);
    // A completion time is set for failed runs as well as for successful ones.
    EXPECT_TRUE(s.completed_at_ms);
    EXPECT_EQ(s.dispatch_log, (repo_.root() / ".cvn/dispatch-logs/0a1b2c3d/api.log").string());
  }
}

// A plan archived while its agent runs gets that sub-plan settled in the
// archive by the waiter; reconcile settles it there too once the waiter is
// gone (the exit code it left is read).
TEST_F(Dispatch, APlanArchivedWhileItsAgentRunsIsSettledInTheArchive) {
  make_plan();
  ::setenv("FAKE_SLEEP", "1", 1);
  // The agent sleeps for a second, which leaves time to archive the plan before the waiter writes
  // the result.
  auto out = detached();
  ASSERT_TRUE(out) << out.error().message();
  ASSERT_TRUE(plan::archive_plan(repo_.root(), "0a1b2c3d", std::string("done with it")));
  const auto archived = [&] { return (*plan::load_archived_plan(repo_.root(), "0a1b2c3d"))->sub_plans[0]; };
  for (int i = 0; i < 400 && archived().status == SubPlanStatus::Dispatched; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(archived().status, SubPlanStatus::Completed);
  // Settling must not bring the plan back among the active ones: the load succeeds but holds no
  // plan.
  EXPECT_FALSE(*plan::load_plan(repo_.root(), "0a1b2c3d"));

  // The same end, settled by reconcile: the sub-plan set back to
  // dispatched, as a waiter killed before its write would leave it.
  auto plan = *plan::load_archived_plan(repo_.root(), "0a1b2c3d");
  plan->sub_plans[0].status = SubPlanStatus::Dispatched;
  ASSERT_TRUE(plan::save_archived_plan(repo_.root(), *plan));
  // Archived plans are covered by this call too. The exit file still holds 0, which is why the
  // change reads Completed.
  const auto reports = plan::reconcile_all_plans(repo_.root());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].changes, (std::vector<std::pair<std::string, std::string>>{{"api", "Completed"}}));
  EXPECT_EQ(archived().status, SubPlanStatus::Completed);
}

TEST_F(Dispatch, AKilledDispatcherStillGetsItsAgentSettledAndAStaleExitIsIgnored) {
  make_plan();
  fs::create_directories(exit_file().parent_path());
  // If this leftover were taken for the new run's result, the sub-plan would become Completed,
  // whereas the new run exits with 4.
  base::write_file_atomically(exit_file(), "0");
  ::setenv("FAKE_SLEEP", "1", 1);
  ::setenv("FAKE_EXIT", "4", 1);
  // The dispatcher is a process of its own so that it can be killed without ending the test.
  pid_t dispatcher = fork();
  if (dispatcher == 0) {
    auto out = detached();
    // _exit skips the exit handlers and destructors the child inherited, which belong to the test
    // process.
    if (!out) _exit(1);
    ::pause();
    _exit(0);
  }
  // Once Dispatched is saved the dispatcher is killed while the agent runs.
  for (int i = 0; i < 200 && sub().status != SubPlanStatus::Dispatched; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(sub().status, SubPlanStatus::Dispatched);
  // The stale "0" went before the spawn: reconcile cannot settle it early.
  EXPECT_FALSE(plan::read_exit_code(*sub().dispatch_log));
  // False means nothing was changed: there is no exit code yet and the agent is still sleeping.
  EXPECT_EQ(*plan::reconcile_dispatched(repo_.root(), "0a1b2c3d"), false);
  ::kill(dispatcher, SIGKILL);
  ::waitpid(dispatcher, nullptr, 0);
  // The dispatcher is dead by now, so the result can come only from a waiter that outlives it.
  SubPlan s = settled();
  EXPECT_EQ(s.status, SubPlanStatus::Failed);
  EXPECT_EQ(*base::read_file(exit_file()), "4");
}

TEST_F(Dispatch, ACustomWorktreeRootAndTheErrorTexts) {
  // A relative worktree root is taken from the repository root, hence wt/shop-plan-api inside the
  // repository.
  make_plan(std::string("wt"));
  auto out = plan::dispatch_sub_plan_agent(repo_.root(), "0a1b2c3d", "api", "go", true, {}, cvn_waiter());
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->worktree, repo_.root() / "wt/shop-plan-api");
  EXPECT_EQ(plan::dispatch_sub_plan_agent(repo_.root(), "ffffffff", "api", "go", true, {}, cvn_waiter()).error().message(),
            "plan 'ffffffff' not found");
  EXPECT_EQ(plan::dispatch_sub_plan_agent(repo_.root(), "0a1b2c3d", "web", "go", true, {}, cvn_waiter()).error().message(),
            "sub_plan 'web' not found in plan '0a1b2c3d'");
  ::setenv("CLAUDE_BIN", (repo_.temp() / "missing-claude").c_str(), 1);
  EXPECT_TRUE(plan::dispatch_sub_plan_agent(repo_.root(), "0a1b2c3d", "api", "go", true, {}, cvn_waiter())
                  .error().message().starts_with("failed to run claude: "));
  EXPECT_TRUE(detached().error().message().starts_with("failed to spawn claude: "));
  // Neither failed start leaves the sub-plan marked as dispatched, so it can be dispatched again.
  EXPECT_EQ(sub().status, SubPlanStatus::Pending);
  // The plan still records this path. CLAUDE_BIN still names a missing program, so the error
  // expected next also shows that the worktree is checked before the agent is started.
  fs::remove_all(repo_.root() / "wt/shop-plan-api");
  EXPECT_EQ(plan::dispatch_sub_plan_agent(repo_.root(), "0a1b2c3d", "api", "go", true, {}, cvn_waiter()).error().message(),
            "worktree does not exist at " + (repo_.root() / "wt/shop-plan-api").string() +
                " \u2014 run code_plan first");
}

}  // namespace
