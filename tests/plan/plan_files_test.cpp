// Plan files: listing order and what it skips, loading and saving one plan,
// ids that cannot be file names, and an unreadable plan kept aside.
#include "plan/plan_files.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using plan::Plan;

// Doubled braces are how fmt writes a literal brace. The status goes in unchecked, so a test can
// also produce a plan that the reader refuses, as with done below.
std::string plan_json(std::string_view id, std::uint64_t created_at, std::string_view status = "pending") {
  return fmt::format(R"({{"id":"{}","title":"t","description":"","sub_plans":[],"status":"{}","created_at":{},"updated_at":0}})",
                     id, status, created_at);
}

// Keeps the order of the list, so comparing the result also checks the sorting.
std::vector<std::string> ids(const std::vector<Plan>& plans) {
  std::vector<std::string> out;
  for (const auto& p : plans) out.push_back(p.id);
  return out;
}

TEST(PlanFiles, NoFolderOrAnEmptyOneListsNothing) {
  testing_support::TempDir dir;
  // Nothing has been created yet: a project without a plans folder is an empty list, not an error.
  auto none = plan::list_plans(dir.path());
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_TRUE(none->empty());
  // The archive lies inside the plans folder, so this creates both. The plans folder then holds
  // nothing but a subfolder, which must not be taken for a plan.
  fs::create_directories(plan::archived_plans_dir(dir.path()));
  EXPECT_TRUE(plan::list_plans(dir.path())->empty());
  EXPECT_TRUE(plan::list_archived_plans(dir.path())->empty());
}

TEST(PlanFiles, ListsNewestFirstSkippingOtherFilesAndWarningOnMalformedOnes) {
  testing_support::TempDir dir;
  // The times 1000, 3000 and 2000 give b, c, a, which matches neither the names nor the order of
  // writing.
  dir.write(".cvn/plans/a.json", plan_json("a", 1000));
  dir.write(".cvn/plans/b.json", plan_json("b", 3000));
  dir.write(".cvn/plans/c.json", plan_json("c", 2000));
  dir.write(".cvn/plans/notes.txt", "x");
  // To std::filesystem, .json is a name without an extension, and upper.JSON has the extension
  // .JSON, which is not equal to .json.
  dir.write(".cvn/plans/.json", "x");
  dir.write(".cvn/plans/upper.JSON", "x");
  // With the newest time of all, this plan would head the list if it got through.
  fs::path bad = dir.write(".cvn/plans/bad.json", plan_json("bad", 5000, "done"));
  dir.write(".cvn/plans/archived/old.json", plan_json("old", 1));
  ::testing::internal::CaptureStderr();
  auto plans = plan::list_plans(dir.path());
  std::string warning = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(plans) << plans.error().message();
  EXPECT_EQ(ids(*plans), (std::vector<std::string>{"b", "c", "a"}));
  // rfind with position 0 can match only at the very start, so this is a prefix test; whatever
  // follows the variant name is left open.
  EXPECT_EQ(warning.rfind("warn: skipping malformed plan " + bad.string() + ": unknown variant `done`", 0), 0u)
      << warning;
  EXPECT_EQ(ids(*plan::list_archived_plans(dir.path())), (std::vector<std::string>{"old"}));
}

TEST(PlanFiles, MalformedArchivedPlanHasItsOwnWarning) {
  testing_support::TempDir dir;
  fs::path bad = dir.write(".cvn/plans/archived/x.json", "{");
  ::testing::internal::CaptureStderr();
  auto plans = plan::list_archived_plans(dir.path());
  std::string warning = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(plans);
  EXPECT_TRUE(plans->empty());
  // The prefix ends at the colon because the parser's own words are not what is tested here.
  EXPECT_EQ(warning.rfind("warn: skipping malformed archived plan " + bad.string() + ": ", 0), 0u) << warning;
}

TEST(PlanFiles, SaveThenLoadRoundTripsAndMissingPlanIsNothing) {
  testing_support::TempDir dir;
  Plan p = *plan::read_plan(plan_json("0000beef", 48879));
  p.sub_plans.push_back(plan::SubPlan::create(p.id, "api", "", {}, {}));
  ASSERT_TRUE(plan::save_plan(dir.path(), p));
  // The file is exactly plan_text, so saving neither adds anything nor stamps a new time on the
  // plan.
  EXPECT_EQ(*base::read_file(dir.path() / ".cvn/plans/0000beef.json"), plan::plan_text(p));
  auto loaded = plan::load_plan(dir.path(), "0000beef");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(*loaded, p);
  // A missing plan is a success holding nothing, which callers can tell apart from a plan that
  // exists but cannot be read.
  auto missing = plan::load_plan(dir.path(), "12345678");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

TEST(PlanFiles, UnparsablePlanFailsToLoad) {
  testing_support::TempDir dir;
  dir.write(".cvn/plans/p.json", R"({"id":"p"})");
  auto loaded = plan::load_plan(dir.path(), "p");
  ASSERT_FALSE(loaded);
  // The text is 10 characters long, and the gap is noticed only at its closing brace, hence column
  // 10.
  EXPECT_EQ(loaded.error().message(), "failed to parse plan p: missing field `title` at line 1 column 10");
}

TEST(PlanFiles, IdsThatAreNotPlainFileNamesAreRefused) {
  testing_support::TempDir dir;
  // Loading answers such an id as if there were no such plan, while saving reports an error. An id
  // becomes part of a path, so separators, a leading dot and an empty name are all turned away.
  for (std::string id : {"../escape", "a/b", "", ".hidden", "/etc/passwd"}) {
    auto loaded = plan::load_plan(dir.path(), id);
    ASSERT_TRUE(loaded) << id;
    EXPECT_FALSE(loaded->has_value()) << id;
    Plan p;
    p.id = id;
    EXPECT_FALSE(plan::save_plan(dir.path(), p)) << id;
  }
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.json"));
  EXPECT_FALSE(fs::exists(dir.path() / ".cvn/plans/a"));
}

TEST(PlanFiles, AnUnreadablePlanIsKeptAsideBeforeItIsReplaced) {
  testing_support::TempDir dir;
  dir.write(".cvn/plans/p.json", "{ broken");
  Plan p = *plan::read_plan(plan_json("p", 1));
  ::testing::internal::CaptureStderr();
  // An unreadable old file does not block the save; its bytes are copied aside first and the
  // notice on stderr tells where.
  ASSERT_TRUE(plan::save_plan(dir.path(), p));
  std::string notice = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(notice.find("a copy is kept at"), std::string::npos);
  std::vector<std::string> copies;
  // Whatever follows the prefix in the copy's name is not fixed here, so the folder is searched.
  // Exactly one copy may exist.
  for (const auto& entry : fs::directory_iterator(dir.path() / ".cvn/plans"))
    if (entry.path().filename().string().starts_with("p.json.bad-")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(*base::read_file(copies[0]), "{ broken");
  EXPECT_EQ(*plan::load_plan(dir.path(), "p"), p);
  // A readable plan is replaced without a copy.
  ::testing::internal::CaptureStderr();
  // p.json now holds the plan saved above and parses, so there is nothing to rescue and nothing to
  // report.
  ASSERT_TRUE(plan::save_plan(dir.path(), p));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
