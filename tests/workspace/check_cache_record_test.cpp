// The update-check cache: its one-line text, the refusals that make the
// check start afresh, the once-a-day rule and the file round trip.
#include "workspace/check_cache_record.h"

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using integration::CheckCache;

TEST(CheckCacheRecord, OneCompactLineInBothDirections) {
  CheckCache cache{1735787045, "0.10.0"};
  EXPECT_EQ(cache.to_json(), R"({"last_check":1735787045,"latest_seen":"0.10.0"})");
  EXPECT_EQ(*CheckCache::from_json_str(cache.to_json()), cache);
  EXPECT_EQ(*CheckCache::from_json_str(R"( [7, "v1"] )"), (CheckCache{7, "v1"}));
  const std::pair<const char*, const char*> refused[] = {
      {R"({"last_check":5})", "missing field `latest_seen` at line 1 column 16"},
      {R"({"last_check":1.5,"latest_seen":"x"})", "invalid type: floating point `1.5`, expected i64 at line 1 column 17"},
      {R"({"last_check":1,"last_check":2,"latest_seen":"x"})", "duplicate field `last_check` at line 1 column 29"},
      {R"({"last_check":"1","latest_seen":"x"})", "invalid type: string \"1\", expected i64 at line 1 column 17"},
  };
  for (const auto& [text, expected] : refused) {
    auto read = CheckCache::from_json_str(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message(), expected) << text;
  }
}

TEST(CheckCacheRecord, DueOnceADayHasPassed) {
  const std::int64_t now = 1'800'000'000;
  EXPECT_FALSE(integration::check_is_due({now - 86400, "1.0.0"}, now));
  EXPECT_TRUE(integration::check_is_due({now - 86401, "1.0.0"}, now));
  EXPECT_FALSE(integration::check_is_due({now + 10, "1.0.0"}, now));
  EXPECT_TRUE(integration::check_is_due({}, now));
  EXPECT_TRUE(integration::check_is_due({INT64_MIN, ""}, now));
  EXPECT_FALSE(integration::check_is_due({}, -1));
}

TEST(CheckCacheFile, SavedAndLoadedAndEmptyWhenItDoesNotRead) {
  testing_support::TempDir home;
  const fs::path file = home.path() / ".cvn/version_check.json";
  EXPECT_EQ(integration::load_check_cache(file), CheckCache{});
  EXPECT_EQ(integration::load_check_cache(std::nullopt), CheckCache{});
  ASSERT_TRUE(integration::save_check_cache(file, {42, "1.2.3"}));
  EXPECT_EQ(*base::read_file(file), R"({"last_check":42,"latest_seen":"1.2.3"})");
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(integration::load_check_cache(file), (CheckCache{42, "1.2.3"}));
  home.write(".cvn/version_check.json", R"({"last_check":42})");
  EXPECT_EQ(integration::load_check_cache(file), CheckCache{});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(integration::save_check_cache(file, {43, "1.2.4"}));
  ::testing::internal::GetCapturedStderr();
  size_t copies = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    copies += entry.path().filename().string().starts_with("version_check.json.bad-");
  EXPECT_EQ(copies, 1u);
  EXPECT_FALSE(integration::save_check_cache(std::nullopt, {}));
}

}  // namespace
