// The agent's local records: the actions file and the action list reply,
// the enrollment marker and its file, and the danger-zone patterns of the
// project profile.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/atomic_file.h"
#include "records/json_writer.h"
#include "remote/action_record.h"
#include "remote/enrollment_marker_record.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using remote::ActionDef;
using remote::EnrollmentMarker;

TEST(ActionFile, ReadsObjectsAndArraysAndListsThemSortedWithoutAbsentKeys) {
  auto actions = remote::read_action_list(
      R"([{"name":"build","command":"make","x":1},["test","make test","Run the tests",true],)"
      R"({"name":"wipe","command":"rm -rf out","danger":false}])");
  ASSERT_TRUE(actions) << actions.error().message();
  ASSERT_EQ(actions->size(), 3u);
  EXPECT_EQ((*actions)[0], (ActionDef{"build", "make", std::nullopt, std::nullopt}));
  EXPECT_EQ(records::write_dynamic(remote::action_list_value(*actions), false),
            R"([{"command":"make","name":"build"},)"
            R"({"command":"make test","danger":true,"description":"Run the tests","name":"test"},)"
            R"({"command":"rm -rf out","danger":false,"name":"wipe"}])");
}

TEST(ActionFile, RefusedFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {R"([{"name":"build"}])", "missing field `command` at line 1 column 17"},
      {R"([{"command":"make"}])", "missing field `name` at line 1 column 19"},
      {R"([{"name":"a","name":"b","command":"c"}])", "duplicate field `name` at line 1 column 20"},
      {R"({"name":"a","command":"c"})", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"name":"a","command":"c","danger":"yes"}])", "invalid type: string \"yes\", expected a boolean at line 1 column 41"},
  };
  for (const auto& [text, expected] : cases) {
    auto read = remote::read_action_list(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message(), expected) << text;
  }
}

TEST(EnrollmentMarkerRecord, TextFormsAndDefaults) {
  EnrollmentMarker m{"2025-01-02T03:04:05Z", "fp1", "https://console.example", false};
  EXPECT_EQ(m.to_json_pretty(), R"({
  "enrolled_at": "2025-01-02T03:04:05Z",
  "device_fp": "fp1",
  "api_url": "https://console.example",
  "read_only": false
})");
  EXPECT_EQ(*EnrollmentMarker::from_json_str(R"({"enrolled_at":"2025-01-02T03:04:05Z","device_fp":"fp1","api_url":"https://console.example"})"), m);
  EXPECT_EQ(*EnrollmentMarker::from_json_str(R"(["2025-01-02T03:04:05Z","fp1","https://console.example"])"), m);
  const std::pair<const char*, const char*> refused[] = {
      {R"(["t","fp"])", "invalid length 2, expected struct EnrollmentMarker with 4 elements at line 1 column 10"},
      {R"({"enrolled_at":"t","device_fp":"f"})", "missing field `api_url` at line 1 column 35"},
      {R"({"enrolled_at":"t","device_fp":"f","api_url":"u","read_only":"yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 66"},
      {R"({"enrolled_at":"t","device_fp":"f","api_url":"u","read_only":true,"read_only":true})",
       "duplicate field `read_only` at line 1 column 78"},
  };
  for (const auto& [text, expected] : refused) {
    auto read = EnrollmentMarker::from_json_str(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message(), expected) << text;
  }
}

TEST(EnrollmentMarkerFile, WrittenInPrivateFoldersAndLoadedBack) {
  testing_support::TempDir home;
  const fs::path file = home.path() / ".cvn/remote/enrolled.json";
  EXPECT_FALSE(remote::load_enrollment_marker(file));
  EnrollmentMarker m{"t", "fp", "https://c", true};
  ASSERT_TRUE(remote::write_enrollment_marker(file, m));
  EXPECT_EQ(*base::read_file(file), m.to_json_pretty());
  EXPECT_EQ(*remote::load_enrollment_marker(file), m);
  for (const fs::path& folder : {home.path() / ".cvn", home.path() / ".cvn/remote"})
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  auto no_home = remote::write_enrollment_marker(std::nullopt, m);
  ASSERT_FALSE(no_home);
  EXPECT_EQ(no_home.error().message(), "could not resolve $HOME");
}

TEST(EnrollmentMarkerFile, AMarkerThatDoesNotReadMeansNotEnrolledAndIsKeptAsideOnRewrite) {
  testing_support::TempDir home;
  const fs::path file = home.write(".cvn/remote/enrolled.json", R"({"enrolled_at":"t","device_fp":"f"})");
  EXPECT_FALSE(remote::load_enrollment_marker(file));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(remote::write_enrollment_marker(file, {"t", "f", "u", false}));
  ::testing::internal::GetCapturedStderr();
  size_t copies = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    copies += entry.path().filename().string().starts_with("enrolled.json.bad-");
  EXPECT_EQ(copies, 1u);
  EXPECT_TRUE(remote::load_enrollment_marker(file));
}

TEST(EnrollmentMarkerFile, PathFollowsHome) {
  const char* saved = std::getenv("HOME");
  std::string old = saved ? saved : "";
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(*remote::enrollment_marker_path(), fs::path("/home/someone/.cvn/remote/enrolled.json"));
  if (saved) ::setenv("HOME", old.c_str(), 1);
  else ::unsetenv("HOME");
}

}  // namespace
