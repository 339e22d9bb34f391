// The directory walk on real temp trees: what it records, what it leaves
// out, and that links, loops and unreadable folders cannot hurt it.
#include "index/directory_scan.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <unistd.h>

#include "index/source_collection.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using indexing::DirEntry;
using indexing::scan_tree;
using indexing::WalkOptions;

std::vector<std::string> keys_of(const indexing::ScanResult& scan) {
  std::vector<std::string> keys;
  for (const auto& [key, meta] : scan.files) keys.push_back(key);
  return keys;
}

TEST(DirectoryScan, RecordsSourceFilesAndTheirFolders) {
  testing_support::TempDir dir;
  dir.write("main.py", "print(1)\n");
  dir.write("README.md", "# x\n");
  dir.write("src/lib.rs", "fn main() {}\n");
  dir.write("docs/notes.txt", "");
  dir.write(".env", "");
  auto scan = scan_tree(dir.path(), {});
  EXPECT_EQ(keys_of(scan), (std::vector<std::string>{"./main.py", "./src/lib.rs"}));
  const auto& main = scan.files.at("./main.py");
  EXPECT_EQ(main.path, "./main.py");
  EXPECT_EQ(main.size, 9u);
  EXPECT_EQ(main.language, "Python");
  EXPECT_GT(main.modified, 0u);
  EXPECT_FALSE(main.is_indexed);
  EXPECT_EQ(main.content_hash, 0u);

  ASSERT_EQ(scan.tree.size(), 3u);
  const DirEntry& top = scan.tree.at(".");
  EXPECT_EQ(top.name, "");  // created as a parent before any visit
  EXPECT_EQ(top.files, std::vector<std::string>{"main.py"});
  EXPECT_EQ(top.file_count, 1u);
  std::vector<std::string> dirs = top.dirs;
  std::sort(dirs.begin(), dirs.end());
  EXPECT_EQ(dirs, (std::vector<std::string>{"docs", "src"}));
  EXPECT_EQ(scan.tree.at("./src").name, "./src");
  EXPECT_EQ(scan.tree.at("./src").files, std::vector<std::string>{"lib.rs"});
  EXPECT_EQ(scan.tree.at("./docs").file_count, 0u);  // still listed, though empty of sources
}

TEST(DirectoryScan, AnEmptyProjectHasOnlyTheRootEntry) {
  testing_support::TempDir dir;
  auto scan = scan_tree(dir.path(), {});
  EXPECT_TRUE(scan.files.empty());
  ASSERT_EQ(scan.tree.size(), 1u);
  EXPECT_EQ(scan.tree.at(".").name, ".");
}

TEST(DirectoryScan, LeavesOutSkippedFoldersIgnoredPathsAndLargeFiles) {
  testing_support::TempDir dir;
  dir.write("src/distance.py", "x = 1\n");
  dir.write("src/app.min.js", "x");
  dir.write(".git/hooks/h.py", "");
  dir.write(".cvn/x.py", "");
  dir.write("node_modules/p/index.js", "");
  dir.write("build/out.py", "");
  dir.write("build/build.ninja", "");  // Ninja's output folder, not source
  dir.write("gen/a.ts", "");
  dir.write("src/big.py", std::string(200, 'x'));
  dir.write(".gitignore", "secret/\n*.gen.py\n");
  dir.write("secret/a.py", "");
  dir.write("src/x.gen.py", "");
  dir.write("src/.gitignore", "local.py\n");
  dir.write("src/local.py", "");
  dir.write("local.py", "");

  auto scan = scan_tree(dir.path(), WalkOptions{.patterns = {"gen/"}, .max_file_bytes = 100});
  EXPECT_EQ(keys_of(scan), (std::vector<std::string>{"./local.py", "./src/distance.py"}));
  EXPECT_EQ(scan.oversized, std::vector<std::string>{"./src/big.py"});
  EXPECT_FALSE(scan.tree.contains("./build"));
  EXPECT_FALSE(scan.tree.contains("./.git"));

  // Without a size limit (the structure cache's own scan) the large file counts.
  auto unlimited = scan_tree(dir.path(), WalkOptions{.patterns = {"gen/"}});
  EXPECT_TRUE(unlimited.files.contains("./src/big.py"));
}

TEST(DirectoryScan, ARootBelowASkippedFolderNameStillRecordsItsFiles) {
  testing_support::TempDir dir;
  dir.write("build/project/src/a.py", "");
  auto scan = scan_tree(dir.path() / "build/project", {});
  EXPECT_EQ(keys_of(scan), std::vector<std::string>{"./src/a.py"});
}

TEST(DirectoryScan, LinksAreNeitherRecordedNorFollowed) {
  testing_support::TempDir outside;
  outside.write("far.py", "");
  testing_support::TempDir dir;
  dir.write("src/a.py", "");
  fs::create_directory_symlink(dir.path(), dir.path() / "src/loop");
  fs::create_directory_symlink(outside.path(), dir.path() / "out");
  fs::create_symlink(dir.path() / "src/a.py", dir.path() / "link.py");
  fs::create_symlink(dir.path() / "gone.py", dir.path() / "dangling.py");
  auto scan = scan_tree(dir.path(), {});
  EXPECT_EQ(keys_of(scan), std::vector<std::string>{"./src/a.py"});
  EXPECT_FALSE(scan.tree.contains("./src/loop"));
}

// ok.py beside a folder "locked" no one may read, the tree handed to the
// unprivileged user the walks run as, whom the folder's bits bind.
void lock_a_folder(testing_support::TempDir& dir) {
  dir.write("ok.py", "");
  dir.write("locked/a.py", "");
  testing_support::hand_over(dir.path());
  fs::permissions(dir.path() / "locked", fs::perms::none);
}

TEST(DirectoryScan, AnUnreadableFolderIsSkippedWithANote) {
  testing_support::TempDir dir;
  lock_a_folder(dir);
  const std::string seen = testing_support::run_unprivileged([&] {
    auto scan = scan_tree(dir.path(), {});
    std::string text;
    for (const auto& key : keys_of(scan)) text += "file " + key + "\n";
    for (const auto& note : scan.notes) text += "note " + note + "\n";
    return text;
  });
  fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  EXPECT_TRUE(seen.starts_with("file ./ok.py\nnote ")) << seen;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 2) << seen;
  EXPECT_NE(seen.find("./locked"), std::string::npos) << seen;
}

// The index run's collection meets the same folder as the scan does: it
// indexes the rest instead of failing the whole run (and with it every
// auto-index and the state snapshot of the project).
TEST(DirectoryScan, TheIndexRunsCollectionSkipsAnUnreadableFolderToo) {
  testing_support::TempDir dir;
  lock_a_folder(dir);
  const std::string seen = testing_support::run_unprivileged([&] {
    auto files = indexing::collect_source_files(dir.path(), {});
    if (!files) return "error " + files.error().message();
    std::string text;
    for (const auto& file : *files) text += file.key + "\n";
    auto root = indexing::collect_source_files(dir.path() / "locked", {});
    text += root ? "root listed\n" : "root: " + root.error().message() + "\n";
    return text;
  });
  fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  EXPECT_EQ(seen, "./ok.py\nroot: listing " + (dir.path() / "locked").string() + ": Permission denied\n");
}

}  // namespace
