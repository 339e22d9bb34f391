// The dispatch watcher's pass: the transitions of dispatched sub-plans,
// their notifications in the state file, and a pass with nothing to do.
#include "plan/dispatch_watcher.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "plan/plan_files.h"
#include "plan/state_writer.h"
#include "records/codec.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using plan::Plan;
using plan::SubPlan;
using plan::SubPlanStatus;

// Runs the watcher's pass over a saved plan and checks both places it writes to: the plan file,
// where ended sub-plans change status, and the state file, where failures are queued as
// notifications. One plan holds a sub-plan for each mix of exit text and pid, so a single pass
// covers them all. A second pass then shows that settled sub-plans are left out, and the other
// test that an idle plan causes no write.
TEST(DispatchWatcher, SettlesEndedAgentsAndQueuesTheirFailures) {
  testing_support::TempDir dir;
  // The test's own pid stands for an agent that is still running.
  const std::uint32_t live = static_cast<std::uint32_t>(getpid());
  // This is above the largest pid Linux hands out, 4194304, so no process can have it.
  const std::uint32_t gone = 0x3fffff0;
  struct Case {
    std::optional<std::string> exit_text;
    std::optional<std::uint32_t> pid;
    SubPlanStatus expected;
  };
  // An exit code settles a sub-plan even while its pid is alive. Without one, a dead pid means
  // failure and a live pid leaves it dispatched. The last case has an exit code but no pid and
  // stays as it is.
  const std::vector<Case> cases{{"3", live, SubPlanStatus::Failed},
                                {"0", live, SubPlanStatus::Completed},
                                {std::nullopt, gone, SubPlanStatus::Failed},
                                {std::nullopt, live, SubPlanStatus::Dispatched},
                                {"1", std::nullopt, SubPlanStatus::Dispatched}};
  Plan p;
  p.id = "0000beef";
  for (size_t i = 0; i < cases.size(); ++i) {
    SubPlan sub = SubPlan::create(p.id, fmt::format("s{}", i), "", {}, {});
    sub.status = SubPlanStatus::Dispatched;
    sub.dispatch_pid = cases[i].pid;
    // The exit file is found from the log path, so s0.log and s0.exit must share folder and stem.
    sub.dispatch_log = (dir.path() / fmt::format("logs/s{}.log", i)).string();
    if (cases[i].exit_text) dir.write(fmt::format("logs/s{}.exit", i), *cases[i].exit_text);
    p.sub_plans.push_back(sub);
  }
  ASSERT_TRUE(plan::save_plan(dir.path(), p));
  EXPECT_TRUE(plan::dispatch_watcher_pass(dir.path()));
  Plan after = **plan::load_plan(dir.path(), p.id);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(after.sub_plans[i].status, cases[i].expected) << i;
  EXPECT_GT(after.sub_plans[0].updated_at, 0u);
  // The pass stamps updated_at but sets no completion time.
  EXPECT_FALSE(after.sub_plans[0].completed_at_ms);
  auto state = *records::parse_dynamic(*base::read_file(state_writer::state_path(dir.path())));
  auto queue = state["pending_notifications"];
  // Three of the five sub-plans settle, yet two entries are queued: s0, which failed with code 3,
  // and s2, whose agent vanished. The success of s1 is not announced.
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0], (nlohmann::json{{"event", "failed"}, {"exit_code", 3}, {"log_path", *p.sub_plans[0].dispatch_log},
                                      {"plan_id", "0000beef"}, {"sub_plan", "s0"}}));
  EXPECT_EQ(queue[1]["event"], "stranded");
  // A stranded agent left no exit code, so the field is present but null.
  EXPECT_TRUE(queue[1]["exit_code"].is_null());
  EXPECT_EQ(state["active_plans"][0]["sub_plans"][0]["status"], "failed");
  // A second pass keeps the queue: the settled sub-plans are not reported again.
  EXPECT_TRUE(plan::dispatch_watcher_pass(dir.path()));
  auto again = *records::parse_dynamic(*base::read_file(state_writer::state_path(dir.path())));
  EXPECT_EQ(again["pending_notifications"].size(), 2u);
}

TEST(DispatchWatcher, APassWithNothingDispatchedWritesNothing) {
  testing_support::TempDir dir;
  Plan p;
  p.id = "0000beef";
  p.sub_plans.push_back(SubPlan::create(p.id, "a", "", {}, {}));
  ASSERT_TRUE(plan::save_plan(dir.path(), p));
  // The pass returns false when it changes nothing, and the state file is not even created.
  EXPECT_FALSE(plan::dispatch_watcher_pass(dir.path()));
  EXPECT_FALSE(fs::exists(state_writer::state_path(dir.path())));
}

}  // namespace
