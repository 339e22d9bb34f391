// The index state file: saving, loading (older key forms included), the
// documents that read as empty, and the report texts.
#include "index/index_state.h"

#include <gtest/gtest.h>

#include "index/content_digest.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(IndexState, SavesDigestsOfReadableFilesUnderStoredKeys) {
  testing_support::TempDir dir;
  auto a = dir.write("src/a.py", "");
  // The state file sits in the graph database's own folder under a fixed name; the project root
  // does not show in this path.
  fs::path state_file = indexing::index_state_file_path(dir.path() / "cache/graph.db", dir.path());
  EXPECT_EQ(state_file, dir.path() / "cache/index_state.json");
  // gone.py is never created, so it is left out of the saved hashes without failing the save,
  // which leaves one entry. The 10 and 4 are the node and edge totals, stored as passed.
  auto saved = indexing::save_index_state_for_files(state_file, dir.path(), {a, dir.path() / "gone.py"}, 10, 4);
  EXPECT_EQ(saved.file_hashes.size(), 1u);
  EXPECT_EQ(saved.file_hashes.at("./src/a.py"), indexing::blake3_hex(""));
  EXPECT_TRUE(saved.last_index_at.ends_with("+00:00")) << saved.last_index_at;

  auto loaded = indexing::load_index_state(state_file, dir.path());
  EXPECT_EQ(loaded.file_hashes, saved.file_hashes);
  EXPECT_EQ(loaded.node_count, 10u);
  EXPECT_EQ(loaded.schema_version, 6);

  // It lists the project's files beside the user's graph: theirs alone,
  // and an older file left readable by others is narrowed on the next save.
  auto mode = [](const fs::path& path) { return fs::status(path).permissions(); };
  EXPECT_EQ(mode(state_file), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(mode(state_file.parent_path()), fs::perms::owner_all);
  // Opens the existing file to group and others, so the next save must set the mode on a file
  // already there, not just on one it creates.
  fs::permissions(state_file, fs::perms(0644));
  indexing::save_index_state_for_files(state_file, dir.path(), {a}, 10, 4);
  EXPECT_EQ(mode(state_file), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(IndexState, OlderKeyFormsAndUnusableDocuments) {
  testing_support::TempDir dir;
  fs::path file = dir.path() / "index_state.json";
  const std::string hash(64, 'a');
  // One key is an absolute path below the root and the other a bare relative path. Loading must
  // turn both into the "./" form, or they would not match the keys that a save writes.
  dir.write("index_state.json", R"({"last_index_at": "2024-01-01T00:00:00+00:00", "file_hashes": {")" +
                                    (dir.path() / "src/a.py").string() + R"(": ")" + hash + R"(", "b.py": ")" + hash +
                                    R"("}, "node_count": 1, "edge_count": 2, "schema_version": 6})");
  auto loaded = indexing::load_index_state(file, dir.path());
  EXPECT_EQ(loaded.file_hashes, (std::map<std::string, std::string>{{"./b.py", hash}, {"./src/a.py", hash}}));

  // In order: an older schema version, no version at all, a missing edge_count, and text that is
  // not JSON.
  const char* unusable[] = {
      R"({"last_index_at": "", "file_hashes": {}, "node_count": 1, "edge_count": 2, "schema_version": 5})",
      R"({"last_index_at": "", "file_hashes": {}, "node_count": 1, "edge_count": 2})",
      R"({"last_index_at": "", "file_hashes": {}, "node_count": 1, "schema_version": 6})",
      "not json"};
  for (const char* text : unusable) {
    dir.write("index_state.json", text);
    auto state = indexing::load_index_state(file, dir.path());
    // The document with version 5 also loads as 0: an outdated state is dropped whole, and its
    // stored number is not passed on.
    EXPECT_EQ(state.schema_version, 0) << text;
    EXPECT_TRUE(state.file_hashes.empty());
  }
  // The array form loads too, provided its fifth element is the current version.
  dir.write("index_state.json", R"(["t", {}, 3, 4, 6])");
  EXPECT_EQ(indexing::load_index_state(file, dir.path()).node_count, 3u);
  EXPECT_EQ(indexing::load_index_state(dir.path() / "missing.json", dir.path()).schema_version, 0);
}

// The percentage is added, modified and deleted files over the total: (2 + 1 + 0) / 100 gives
// 3.0%. An empty change set has a total of 0 and must still print 0.0%, not the result of dividing
// by zero.
TEST(IndexState, ChangeSummaryAndRelativeAge) {
  indexing::ChangeSet changes{.added = {"a", "b"}, .modified = {"c"}, .unchanged = std::vector<std::string>(97, "x"),
                              .total = 100};
  EXPECT_EQ(indexing::change_summary(changes),
            "Changes: 2 added, 1 modified, 0 deleted (97 unchanged) \u2014 3.0% of project");
  EXPECT_EQ(indexing::change_summary({}), "Changes: 0 added, 0 modified, 0 deleted (0 unchanged) \u2014 0.0% of project");

  // A fixed current time keeps the ages exact. Units are cut down, not rounded: 59 seconds is
  // "just now", 90 seconds is 1 minute, and 59 minutes 59 seconds is still 59 minutes. A stamp in
  // the future reads "just now", and offsets count: 13:00+02:00 is 11:00 UTC, one hour before
  // noon. The unit stays plural even for 1.
  auto now = records::DateTime::parse_rfc3339("2024-05-10T12:00:00Z").value();
  const std::pair<const char*, const char*> ages[] = {
      {"2024-05-10T11:59:01Z", "just now"},        {"2024-05-10T11:59:00+00:00", "1 minutes ago"},
      {"2024-05-10T11:58:30Z", "1 minutes ago"},   {"2024-05-10T11:00:01Z", "59 minutes ago"},
      {"2024-05-10T11:00:00Z", "1 hours ago"},     {"2024-05-09T12:00:00Z", "1 days ago"},
      {"2024-05-10T12:30:00Z", "just now"},        {"2024-05-10T13:00:00+02:00", "1 hours ago"}};
  for (auto [stamp, age] : ages) EXPECT_EQ(indexing::relative_age(stamp, now), age) << stamp;
  // Text that is not a timestamp gives no age at all, which callers must tell apart from "just
  // now".
  EXPECT_FALSE(indexing::relative_age("yesterday", now));
  EXPECT_FALSE(indexing::relative_age("", now));
}

}  // namespace
