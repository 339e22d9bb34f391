// `cvn plan state-dump` in a project folder: the refreshed file printed as
// it is, and the warning block for stranded dispatch notifications.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

// HOME is the project folder itself, so that state kept under either one stays inside the
// temporary folder. The extra arguments follow the subcommand.
base::ProcessOutput state_dump(const TempDir& project, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"plan", "state-dump"};
  args.insert(args.end(), extra.begin(), extra.end());
  return testing_support::run_cvn({.args = args, .cwd = project.path(), .env = {{"HOME", project.path().string()}}});
}

TEST(PlanStateDump, RefreshesAndPrintsTheFileAsWritten) {
  TempDir project;
  auto out = state_dump(project);
  EXPECT_EQ(out.exit_code, 0);
  // The folder starts empty, so a file found here was made by the command. The printed text is
  // that file plus one newline.
  const auto file = base::read_file(project.path() / ".cvn/state.json");
  ASSERT_TRUE(file);
  EXPECT_EQ(out.stdout_text, *file + "\n");
  EXPECT_THAT(out.stdout_text, testing::StartsWith("{\n  \"active_plans\": [],\n  \"pending_notifications\": []"));
}

TEST(PlanStateDump, WarnsAboutStrandedNotificationsOnlyWhenThereAreSome) {
  struct Case {
    std::string state;
    std::string printed;
  };
  // The count is the length of the list, whatever the event: "failed" is counted beside
  // "stranded", giving 2. Each entry is printed compactly with its keys sorted, which moves
  // sub_plan to the end. An empty list, an object in its place or text that is not JSON prints
  // nothing and still exits 0.
  for (const Case& c :
       {Case{R"({"pending_notifications": [{"sub_plan": "a", "event": "stranded", "exit_code": null},
                                           {"event": "failed", "exit_code": 3}]})",
             "[cvn] 2 stranded dispatch notification(s):\n"
             "  {\"event\":\"stranded\",\"exit_code\":null,\"sub_plan\":\"a\"}\n"
             "  {\"event\":\"failed\",\"exit_code\":3}\n"},
        Case{R"({"pending_notifications": []})", ""}, Case{R"({"pending_notifications": {}})", ""},
        Case{"not json", ""}}) {
    TempDir project;
    project.write(".cvn/state.json", c.state);
    auto out = state_dump(project, {"--human-stranded"});
    EXPECT_EQ(out.exit_code, 0) << c.state;
    EXPECT_EQ(out.stdout_text, c.printed) << c.state;
  }
}

}  // namespace
