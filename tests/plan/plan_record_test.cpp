// Plan records: the exact file text, the keys left out or written as null,
// the dynamic form's sorted keys, and the reader's texts for bad plans.
#include "plan/plan_record.h"

#include <gtest/gtest.h>

#include "records/json_writer.h"

namespace {

using plan::Plan;
using plan::PlanStatus;
using plan::SubPlan;
using plan::SubPlanStatus;

// Filled in by hand because SubPlan::create sets updated_at itself, and the exact texts below need
// a fixed value. The optional fields stay unset and the status keeps its default, pending.
SubPlan fresh_sub_plan() {
  SubPlan sub;
  sub.name = "api";
  sub.description = "the API";
  sub.claimed_files = {"src/api/", "src/**/*.rs"};
  sub.depends_on = {"db"};
  sub.branch = "plan/0a1b2c3d/api";
  sub.updated_at = 1700000000123;
  return sub;
}

// archived_at and archive_reason are left unset; a test that wants them sets them on the result.
Plan plan_with(std::vector<SubPlan> subs) {
  Plan p;
  p.id = "0a1b2c3d";
  p.title = "Split";
  p.description = "Split the API";
  p.sub_plans = std::move(subs);
  p.status = PlanStatus::InProgress;
  p.created_at = 1700000000000;
  p.updated_at = 1700000000500;
  return p;
}

TEST(PlanRecord, FreshSubPlanHasEightKeysWithNullWorktree) {
  // Of the unset optional fields only worktree_path is written, as null; the dispatch fields,
  // cost_note and the archive fields are left out altogether. Keys keep a fixed order that is not
  // alphabetical, and no newline follows the last brace.
  const std::string expected = R"({
  "id": "0a1b2c3d",
  "title": "Split",
  "description": "Split the API",
  "sub_plans": [
    {
      "name": "api",
      "description": "the API",
      "claimed_files": [
        "src/api/",
        "src/**/*.rs"
      ],
      "depends_on": [
        "db"
      ],
      "status": "pending",
      "worktree_path": null,
      "branch": "plan/0a1b2c3d/api",
      "updated_at": 1700000000123
    }
  ],
  "status": "in_progress",
  "created_at": 1700000000000,
  "updated_at": 1700000000500
})";
  const Plan p = plan_with({fresh_sub_plan()});
  EXPECT_EQ(plan::plan_text(p), expected);
  // Reading the same text must give back an equal plan, so leaving a key out loses nothing.
  auto read = plan::read_plan(expected);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, p);
}

TEST(PlanRecord, DispatchedAndArchivedPlanWritesEveryKeyInOrder) {
  SubPlan sub = fresh_sub_plan();
  sub.status = SubPlanStatus::Merged;
  sub.worktree_path = "/repo/.worktrees/api";
  // The largest value a u32 holds, 2^32 - 1. One more is refused in the bad plans below.
  sub.dispatch_pid = 4294967295u;
  sub.dispatch_log = "/repo/.cvn/logs/api.log";
  sub.dispatched_at_ms = 1;
  sub.completed_at_ms = 2;
  sub.cost_note = "3 runs";
  Plan p = plan_with({sub});
  p.status = PlanStatus::Completed;
  p.archived_at = 1700000009999;
  p.archive_reason = "done";
  // With every optional field set, a sub-plan has 8 + 5 = 13 keys and a plan 7 + 2 = 9, the same
  // counts the array form asks for. The compact form differs from the file text only in white
  // space.
  const std::string compact = records::to_compact(p);
  EXPECT_EQ(compact,
            R"({"id":"0a1b2c3d","title":"Split","description":"Split the API","sub_plans":[{"name":"api",)"
            R"("description":"the API","claimed_files":["src/api/","src/**/*.rs"],"depends_on":["db"],)"
            R"("status":"merged","worktree_path":"/repo/.worktrees/api","branch":"plan/0a1b2c3d/api",)"
            R"("updated_at":1700000000123,"dispatch_pid":4294967295,"dispatch_log":"/repo/.cvn/logs/api.log",)"
            R"("dispatched_at_ms":1,"completed_at_ms":2,"cost_note":"3 runs"}],"status":"completed",)"
            R"("created_at":1700000000000,"updated_at":1700000000500,"archived_at":1700000009999,)"
            R"("archive_reason":"done"})");
  EXPECT_EQ(plan::read_plan(compact), p);
  EXPECT_EQ(plan::read_plan(plan::plan_text(p)), p);
}

TEST(PlanRecord, NullOptionalsReadAsUnsetAndAreLeftOutWhenWrittenBack) {
  // Three ways to be unset or unknown: worktree_path is missing, dispatch_pid, cost_note and
  // archived_at are null, and extra and zz are keys the reader does not know, one with nested
  // content.
  auto read = plan::read_plan(
      R"({"id":"p","title":"t","description":"","sub_plans":[{"name":"a","description":"","claimed_files":[],)"
      R"("depends_on":[],"status":"dispatched","branch":"b","updated_at":0,"dispatch_pid":null,"cost_note":null,)"
      R"("extra":{"x":[1]}}],"status":"failed","created_at":0,"updated_at":0,"archived_at":null,"zz":1})");
  ASSERT_TRUE(read) << read.error().message();
  const SubPlan& sub = read->sub_plans.at(0);
  EXPECT_FALSE(sub.worktree_path);
  EXPECT_FALSE(sub.dispatch_pid);
  EXPECT_FALSE(read->archived_at);
  // Writing back normalises the plan: the missing worktree_path turns into null, the other nulls
  // disappear, and unknown keys are dropped. A file that passes through here therefore loses keys
  // it does not know.
  EXPECT_EQ(records::to_compact(*read),
            R"({"id":"p","title":"t","description":"","sub_plans":[{"name":"a","description":"",)"
            R"("claimed_files":[],"depends_on":[],"status":"dispatched","worktree_path":null,"branch":"b",)"
            R"("updated_at":0}],"status":"failed","created_at":0,"updated_at":0})");
}

TEST(PlanRecord, ArrayFormNeedsEveryElement) {
  // An array carries no names, so position alone decides the field, in the same order as the
  // written keys: the branch is the seventh element, and the last five are the optional fields.
  const std::string sub = R"(["a","",[],[],"pending",null,"b",0,null,null,null,null,null])";
  auto read = plan::read_plan(R"(["p","t","d",[)" + sub + R"(],"pending",1,2,null,null])");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->sub_plans.at(0).branch, "b");
  // In an object the two archive fields may be missing, but an array has to spell them out as
  // null. This one stops after 7 of 9 elements, and its closing bracket is at column 30.
  auto short_plan = plan::read_plan(R"(["p","t","d",[],"pending",1,2])");
  ASSERT_FALSE(short_plan);
  EXPECT_EQ(short_plan.error().message(), "invalid length 7, expected struct Plan with 9 elements at line 1 column 30");
  // The plan itself has all 9 elements here; the error comes from the inner array, whose bracket
  // closes at column 49 after 8 of 13.
  auto short_sub = plan::read_plan(R"(["p","t","d",[["a","",[],[],"pending",null,"b",0]],"pending",1,2,null,null])");
  ASSERT_FALSE(short_sub);
  EXPECT_EQ(short_sub.error().message(),
            "invalid length 8, expected struct SubPlan with 13 elements at line 1 column 49");
}

TEST(PlanRecord, DynamicFormSortsKeysAndKeepsOmissions) {
  const Plan p = plan_with({fresh_sub_plan()});
  // Keys are sorted at both levels, so branch comes first in the sub-plan and created_at in the
  // plan. What is left out stays the same as in the file text: worktree_path is null and the
  // dispatch fields are absent.
  EXPECT_EQ(records::write_dynamic(plan::plan_value(p), false),
            R"({"created_at":1700000000000,"description":"Split the API","id":"0a1b2c3d","status":"in_progress",)"
            R"("sub_plans":[{"branch":"plan/0a1b2c3d/api","claimed_files":["src/api/","src/**/*.rs"],)"
            R"("depends_on":["db"],"description":"the API","name":"api","status":"pending",)"
            R"("updated_at":1700000000123,"worktree_path":null}],"title":"Split","updated_at":1700000000500})");
}

// Sub-plans know two statuses more than plans do, dispatched and merged. As a pointer to a literal
// it is set before any run-time initialisation, so the case list below can use it while it is
// being built.
const char* kSubPlanStatuses = "one of `pending`, `in_progress`, `dispatched`, `completed`, `merged`, `failed`";

// error_start holds only the beginning of the message, so a case need not fix the column or the
// tail of a long list.
struct BadPlan {
  std::string text;
  std::string error_start;
  // googletest finds this through the argument type and shows the JSON when a case fails, instead
  // of the raw bytes of the struct.
  friend void PrintTo(const BadPlan& c, std::ostream* os) { *os << c.text; }
};

// Carries no state; TEST_P needs a fixture class to hang the cases on.
class RefusedPlans : public ::testing::TestWithParam<BadPlan> {};

TEST_P(RefusedPlans, GiveTheReaderText) {
  auto read = plan::read_plan(GetParam().text);
  ASSERT_FALSE(read);
  // substr from 0 never throws, so a message shorter than the expected start simply compares
  // unequal and is printed in full.
  EXPECT_EQ(read.error().message().substr(0, GetParam().error_start.size()), GetParam().error_start)
      << read.error().message();
}

// Gives a plan that is valid except for what the caller puts in. extra lands right after
// updated_at, so it has to bring its own leading comma, as in ,"dispatch_pid":-1.
std::string sub_plan_with(std::string_view status, std::string_view extra = "") {
  return std::string(R"({"id":"p","title":"t","description":"d","sub_plans":[{"name":"a","description":"",)"
                     R"("claimed_files":[],"depends_on":[],"status":")") +
         std::string(status) + R"(","branch":"b","updated_at":0)" + std::string(extra) +
         R"(}],"status":"pending","created_at":0,"updated_at":0})";
}

// Each text breaks one rule of the reader. Where several faults meet, the one reached first is
// reported: the plan with two ids also lacks other fields, but the duplicate is met before the
// end. Status names are case-sensitive, and merged is refused on a plan although a sub-plan may
// have it. The number cases lie just outside the range: 4294967296 is 2^32, one too many for a
// u32, and negative values fit no unsigned field.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPlans,
    ::testing::Values(
        BadPlan{R"({"title":"t","description":"d","sub_plans":[],"status":"pending","created_at":0,"updated_at":0})",
                "missing field `id` at line 1"},
        BadPlan{R"({"id":"p","title":"t","description":"d","status":"pending","created_at":0,"updated_at":0})",
                "missing field `sub_plans` at line 1"},
        BadPlan{R"({"id":"p","title":"t","description":"d","sub_plans":[],"status":"pending","created_at":0})",
                "missing field `updated_at` at line 1"},
        BadPlan{R"({"id":"p","id":"q","title":"t"})", "duplicate field `id` at line 1"},
        BadPlan{R"({"id":"p","title":"t","description":"d","sub_plans":[],"status":"merged","created_at":0,"updated_at":0})",
                "unknown variant `merged`, expected one of `pending`, `in_progress`, `completed`, `failed` at line 1"},
        BadPlan{R"({"id":"p","title":"t","description":"d","sub_plans":[],"status":"Pending","created_at":0,"updated_at":0})",
                "unknown variant `Pending`, expected one of"},
        BadPlan{R"({"id":"p","title":"t","description":"d","sub_plans":[],"status":"pending","created_at":-5,"updated_at":0})",
                "invalid value: integer `-5`, expected usize at line 1"},
        BadPlan{sub_plan_with("Pending"), std::string("unknown variant `Pending`, expected ") + kSubPlanStatuses},
        BadPlan{sub_plan_with("pending", R"(,"dispatch_pid":4294967296)"),
                "invalid value: integer `4294967296`, expected u32 at line 1"},
        BadPlan{sub_plan_with("pending", R"(,"dispatch_pid":-1)"), "invalid value: integer `-1`, expected u32"},
        BadPlan{R"({"id":"p","title":"t","description":"d","sub_plans":[{"name":"a","description":"","claimed_files":[],"depends_on":[],"status":"pending","updated_at":0}],"status":"pending","created_at":0,"updated_at":0})",
                "missing field `branch` at line 1"}));

TEST(PlanRecord, MergedIsASubPlanStatus) {
  // The same word is refused as a plan status in the cases above.
  auto read = plan::read_plan(sub_plan_with("merged"));
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(read->sub_plans[0].status, SubPlanStatus::Merged);
  // The display name is a spelling of its own; in files the same status reads in_progress.
  EXPECT_EQ(plan::display_name(SubPlanStatus::InProgress), "InProgress");
}

TEST(PlanRecord, NewSubPlanAndLookupByExactName) {
  SubPlan sub = SubPlan::create("0a1b2c3d", "api", "d", {"a.rs"}, {});
  // The branch is built from the plan id and the name, so two sub-plans of one plan with the same
  // name would share it.
  EXPECT_EQ(sub.branch, "plan/0a1b2c3d/api");
  EXPECT_EQ(sub.status, SubPlanStatus::Pending);
  EXPECT_GT(sub.updated_at, 0u);
  Plan p = plan_with({sub});
  // The pointer goes into the plan's own vector: changes made through it reach the plan, and it is
  // no longer valid once sub_plans grows.
  EXPECT_EQ(p.find_sub_plan("api"), &p.sub_plans[0]);
  EXPECT_EQ(p.find_sub_plan("API"), nullptr);
}

}  // namespace
