// Keeping an unreadable file aside: the copy's name and content, the one
// notice on standard error, and that no earlier copy is overwritten.
#include "records/unreadable_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using records::DateTime;
using records::keep_unreadable_file_aside;

DateTime fixed_time() { return *DateTime::parse_rfc3339("2025-01-02T03:04:05.678+02:00"); }

TEST(UnreadableFile, CopiedBesideItWithTheUtcStampAndOneNotice) {
  testing_support::TempDir dir;
  fs::path file = dir.write("projects.json", "{not json");
  ::testing::internal::CaptureStderr();
  auto copy = keep_unreadable_file_aside(file, fixed_time());
  std::string notice = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(copy) << copy.error().message();
  EXPECT_EQ(*copy, dir.path() / "projects.json.bad-20250102T010405Z");
  EXPECT_EQ(*base::read_file(*copy), "{not json");
  EXPECT_EQ(*base::read_file(file), "{not json");  // the caller replaces it
  EXPECT_EQ(notice, "warning: " + file.string() + " could not be read; a copy is kept at " + copy->string() +
                        " before it is replaced\n");
}

TEST(UnreadableFile, LaterCopiesOfTheSameSecondGetTheirOwnNames) {
  testing_support::TempDir dir;
  fs::path file = dir.write("agenda.json", "first");
  ::testing::internal::CaptureStderr();
  auto first = keep_unreadable_file_aside(file, fixed_time());
  ASSERT_TRUE(base::write_file_atomically(file, "second"));
  auto second = keep_unreadable_file_aside(file, fixed_time());
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->filename(), "agenda.json.bad-20250102T010405Z-2");
  EXPECT_EQ(*base::read_file(*first), "first");
  EXPECT_EQ(*base::read_file(*second), "second");
}

TEST(UnreadableFile, CopyKeepsThePermissionBits) {
  testing_support::TempDir dir;
  fs::path file = dir.write("secrets.json", "{");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ::testing::internal::CaptureStderr();
  auto copy = keep_unreadable_file_aside(file, fixed_time());
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(copy);
  EXPECT_EQ(fs::status(*copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(UnreadableFile, MissingFileIsAnErrorAndPrintsNothing) {
  testing_support::TempDir dir;
  ::testing::internal::CaptureStderr();
  auto copy = keep_unreadable_file_aside(dir.path() / "gone.json", fixed_time());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(copy);
  EXPECT_NE(copy.error().message().find("gone.json"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
