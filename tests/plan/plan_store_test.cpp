// The plan-file store: fresh ids never collide, concurrent writers keep
// both changes, the name rule, run-time claims and the dependency order.
#include "plan/plan_store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include <gtest/gtest.h>

#include "plan/plan_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using plan::Plan;
using plan::SubPlan;

// Takes the dependencies before the claims, the reverse of SubPlan::create, so the two are swapped
// in the call.
SubPlan sub(std::string name, std::vector<std::string> deps = {}, std::vector<std::string> claims = {}) {
  return SubPlan::create("0a1b2c3d", std::move(name), "", std::move(claims), std::move(deps));
}

TEST(PlanStore, NewPlansMadeAtOnceGetDistinctIdsSkippingUsedOnes) {
  testing_support::TempDir dir;
  std::set<std::string> ids;
  // Every second plan is saved, so a fresh id has to avoid both saved plans and ids that were
  // handed out but never saved.
  for (int i = 0; i < 40; ++i) {
    auto made = plan::new_plan(dir.path(), "t", "d");
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->id.size(), 8u);
    EXPECT_EQ(made->status, plan::PlanStatus::Pending);
    EXPECT_EQ(made->created_at, made->updated_at);
    // insert reports false in second when the id was there before, which would be a collision.
    EXPECT_TRUE(ids.insert(made->id).second) << made->id;
    if (i % 2 == 0) {
      ASSERT_TRUE(plan::save_plan(dir.path(), *made));
    }
  }
  // A saved plan drops its reservation; an archived id is skipped too.
  EXPECT_TRUE(plan::list_plans(dir.path())->size() == 20u);
  // 40 plans made less 20 saved leaves 20 reservations, the ones for odd i.
  size_t reservations = 0;
  for (const auto& entry : fs::directory_iterator(plan::plans_dir(dir.path())))
    if (entry.path().extension() == ".reserved") ++reservations;
  EXPECT_EQ(reservations, 20u);
}

TEST(PlanStore, TwoProcessesUpdatingOnePlanBothKeepTheirChange) {
  testing_support::TempDir dir;
  Plan p;
  p.id = "0000beef";
  p.sub_plans = {sub("a"), sub("b")};
  ASSERT_TRUE(plan::save_plan(dir.path(), p));
  std::vector<pid_t> children;
  // Each child changes a different sub-plan, but both live in the same file, which is written as a
  // whole. Unless loading, changing and saving happen as one exclusive step, one child would
  // overwrite the claims of the other.
  for (std::string name : {"a", "b"}) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < 25; ++i) {
        auto done = plan::modify_plan(dir.path(), "0000beef", [&](Plan& plan) {
          return plan::claim_file(plan, name, fmt::format("{}/{}.rs", name, i));
        });
        // Fails on an error from the change or the save and also on a plan that was not found,
        // which is a success holding nothing.
        if (!done || !done->has_value()) _exit(1);
      }
      // _exit ends the child on the spot. Falling through would run the rest of the test a second
      // time, and exit would flush output buffers copied from the parent.
      _exit(0);
    }
    children.push_back(pid);
  }
  // Both children have to be done before the plan is loaded, or the counts below would be taken
  // too early.
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a child
    // killed by a signal fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto loaded = plan::load_plan(dir.path(), "0000beef");
  ASSERT_TRUE(loaded && loaded->has_value());
  // i runs from 0 to 24 and gives names such as a/0.rs, all different, so a smaller count means
  // lost updates.
  EXPECT_EQ((*loaded)->sub_plans[0].claimed_files.size(), 25u);
  EXPECT_EQ((*loaded)->sub_plans[1].claimed_files.size(), 25u);
}

TEST(PlanStore, ModifyingAMissingPlanOrFailingChangeSavesNothing) {
  testing_support::TempDir dir;
  // The change itself would succeed, so it is the missing plan alone that keeps a file from being
  // created.
  auto missing = plan::modify_plan(dir.path(), "00000001", [](Plan&) { return base::Status{}; });
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
  EXPECT_FALSE(fs::exists(plan::plans_dir(dir.path()) / "00000001.json"));
  Plan p;
  p.id = "00000002";
  ASSERT_TRUE(plan::save_plan(dir.path(), p));
  // The title is changed before the failure is returned, yet the stored title stays empty: the
  // change works on a loaded copy that is saved only on success.
  auto failed = plan::modify_plan(dir.path(), "00000002", [](Plan& plan) -> base::Status {
    plan.title = "changed";
    return base::fail("no");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ((*plan::load_plan(dir.path(), "00000002"))->title, "");
}

TEST(PlanStore, SubPlanNameRule) {
  // An empty error stands for a name that is accepted.
  struct Case {
    std::string name;
    std::string error;
  };
  // The first bad character is the one named, so ../x complains about the dot and not the slash.
  // The accented letter is two bytes in UTF-8, and the message has to quote both, since one alone
  // is not valid text.
  for (const Case& c : std::vector<Case>{
           {"api-v2_x", ""},
           {"a.b", "invalid character '.' in name 'a.b'; only [A-Za-z0-9_-] allowed"},
           {"", "name must not be empty"},
           {"caf\xc3\xa9", "invalid character '\xc3\xa9' in name 'caf\xc3\xa9'; only [A-Za-z0-9_-] allowed"},
           {"../x", "invalid character '.' in name '../x'; only [A-Za-z0-9_-] allowed"},
       }) {
    auto ok = plan::validate_sub_plan_name(c.name);
    EXPECT_EQ(ok ? "" : ok.error().message(), c.error) << c.name;
  }
}

TEST(PlanStore, ClaimingAFile) {
  Plan p;
  p.sub_plans = {sub("a", {}, {"x.rs"}), sub("b")};
  // A marker value: claiming a file the sub-plan already holds succeeds but changes nothing, so
  // the 7 must still be there.
  p.sub_plans[0].updated_at = 7;
  EXPECT_TRUE(plan::claim_file(p, "a", "x.rs"));
  EXPECT_EQ(p.sub_plans[0].updated_at, 7u);
  EXPECT_EQ(plan::claim_file(p, "b", "x.rs").error().message(), "file 'x.rs' already claimed by 'a'");
  // Claims are compared after the leading ./ parts and doubled slashes are removed, while the
  // message quotes the path as it was given.
  for (const char* spelling : {"./x.rs", ".//x.rs", "./././x.rs"})
    EXPECT_EQ(plan::claim_file(p, "b", spelling).error().message(),
              "file '" + std::string(spelling) + "' already claimed by 'a'");
  EXPECT_EQ(plan::claim_file(p, "c", "y.rs").error().message(), "sub-plan 'c' not found");
  EXPECT_TRUE(plan::claim_file(p, "b", "y.rs"));
  EXPECT_TRUE(plan::claim_file(p, "b", "./y.rs"));
  EXPECT_TRUE(plan::claim_file(p, "b", "./lib//z.rs"));
  // ./y.rs is the y.rs already held and adds nothing; ./lib//z.rs is stored in its short form.
  EXPECT_EQ(p.sub_plans[1].claimed_files, (std::vector<std::string>{"y.rs", "lib/z.rs"}));

  // Many at once: each held once in its one spelling, up to the first that
  // another sub-plan holds, which is named.
  EXPECT_TRUE(plan::claim_files(p, "b", {"w.rs", "./w.rs", "y.rs", "v//u.rs", "w.rs"}));
  // Of the five paths given only two are new: w.rs comes in three times and y.rs was held before.
  EXPECT_EQ(p.sub_plans[1].claimed_files, (std::vector<std::string>{"y.rs", "lib/z.rs", "w.rs", "v/u.rs"}));
  EXPECT_EQ(plan::claim_files(p, "b", {"t.rs", "./x.rs", "s.rs"}).error().message(),
            "file './x.rs' already claimed by 'a'");
  // There is no sub-plan c, but the claim held by a is reported first. Only with a free file, as
  // in the next line, does the missing sub-plan come to light.
  EXPECT_EQ(plan::claim_files(p, "c", {"x.rs"}).error().message(), "file 'x.rs' already claimed by 'a'");
  EXPECT_EQ(plan::claim_files(p, "c", {"r.rs"}).error().message(), "sub-plan 'c' not found");
}

TEST(PlanStore, DependencyOrder) {
  // Given in reverse, so returning the input order would fail.
  auto order = plan::topo_order_sub_plans({sub("c", {"b"}), sub("b", {"a"}), sub("a")});
  ASSERT_TRUE(order);
  EXPECT_EQ(*order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(plan::topo_order_sub_plans({sub("a", {"a"})}).error().message(), "cycle detected: [\"a\"]");
  // c is not part of the cycle but waits for a, so it can never be placed; the message lists every
  // sub-plan left over, not just the cycle.
  EXPECT_EQ(plan::topo_order_sub_plans({sub("a", {"b"}), sub("b", {"a"}), sub("c", {"a"})}).error().message(),
            "cycle detected: [\"a\", \"b\", \"c\"]");
  // Both faults are present, and the unknown name wins: dependencies are checked before any
  // ordering is tried.
  EXPECT_EQ(plan::topo_order_sub_plans({sub("a", {"a"}), sub("b", {"zz"})}).error().message(),
            "'b' depends on unknown sub-plan 'zz'");
  // Two sub-plans of one name would share a branch and a worktree.
  EXPECT_EQ(plan::topo_order_sub_plans({sub("a"), sub("a")}).error().message(),
            "sub-plan name 'a' is given twice; each sub-plan needs a name of its own");
}

TEST(PlanStore, Selections) {
  Plan p;
  p.sub_plans = {sub("a"), sub("b")};
  p.sub_plans[1].status = plan::SubPlanStatus::Merged;
  // b is already merged and zz does not exist, so both drop out. a is returned although it is
  // still pending, so this call does not demand the Completed status.
  EXPECT_EQ(plan::completed_matching(p, {"b", "zz", "a"}), std::vector<std::string>{"a"});
  EXPECT_EQ(plan::find_sub_plans(p.sub_plans, std::nullopt).size(), 2u);
  EXPECT_EQ(plan::find_sub_plans(p.sub_plans, std::string("b")).size(), 1u);
  // One mixed array for both readers. plan_names takes objects whose name is a string and passes
  // over the 3, the numeric name and the bare z; json_string_array takes only the bare string.
  auto json = nlohmann::json::parse(R"([{"name":"x"},3,{"name":4},{"name":"y"},"z"])");
  EXPECT_EQ(plan::plan_names(json), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(plan::json_string_array(json), std::vector<std::string>{"z"});
}

}  // namespace
