// Change detection across two walks of a real project.
#include "index/change_walk.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sorts the keys so that the expected lists do not depend on the order in which the walk meets the
// files.
std::vector<std::string> keys(const std::vector<indexing::WalkedFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.key);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ChangeWalk, UnchangedFilesAreCountedAndChangedOnesListed) {
  testing_support::TempDir dir;
  dir.write("a.py", "a = 1\n");
  dir.write("src/b.py", "b = 1\n");
  dir.write("src/c.py", "c = 1\n");
  // 300 bytes against the limit of 100 below, so this file lands in `oversized` and not in
  // `changed`.
  dir.write("huge.py", std::string(300, '#'));
  indexing::StructureCache cache(dir.path(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());
  indexing::WalkOptions options{.patterns = cache.ignore_patterns(), .max_file_bytes = 100};

  auto first = indexing::find_changed_files(cache, options);
  EXPECT_EQ(keys(first.changed), (std::vector<std::string>{"./a.py", "./src/b.py", "./src/c.py"}));
  EXPECT_EQ(first.up_to_date, 0u);
  EXPECT_EQ(first.oversized, std::vector<std::string>{"./huge.py"});
  // Plays the part of an index run: the second walk is measured against the stamps stored here.
  for (const auto& file : first.changed) {
    cache.upsert_file_entry(file.key, file.language, file.stamp);
    cache.mark_indexed(file.key);
  }

  // Grows the file from 6 to 10 bytes, so the edit differs in size and not only in time.
  dir.write("src/b.py", "b = 22222\n");
  fs::remove(dir.path() / "src/c.py");
  dir.write("src/d.py", "d = 1\n");
  auto second = indexing::find_changed_files(cache, options);
  EXPECT_EQ(keys(second.changed), (std::vector<std::string>{"./src/b.py", "./src/d.py"}));
  // Only a.py counts: the oversized huge.py is left out, though it did not change either.
  EXPECT_EQ(second.up_to_date, 1u);
  EXPECT_EQ(second.removed, std::vector<std::string>{"./src/c.py"});
}

}  // namespace
