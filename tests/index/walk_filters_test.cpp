// The walk filters on root-relative paths, and the environment settings.
#include "index/walk_filters.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "support/temp_dir.h"

namespace {

using indexing::IgnorePatterns;

// A tree of no entries: no folder shows build output.
const indexing::EntryLookup kNoEntries = [](std::string_view) { return false; };

struct ScanCase {
  const char* path;
  IgnorePatterns patterns;
  bool skipped;
};

TEST(WalkFilters, ScanFilterComparesWholeComponentsOfTheRelativePath) {
  const ScanCase cases[] = {
      {"src/distance.py", {}, false},  // "dist" names a folder, not a prefix
      {"src/builders/x.py", {}, false},
      {"lib/targets.rs", {}, false},
      {"build/x.py", {}, false},  // a build/ that shows no output is source
      {"build", {"build/"}, true},
      {"a/node_modules/b/c.js", {}, true},
      {".git/hooks/x.py", {}, true},
      {".cvn/structure.json", {}, true},
      {".github/workflows/x.py", {}, true},  // hidden, as the index run has it
      {".github", {}, true},
      {".eslintrc.js", {}, true},
      {"src/.dot.py", {}, true},
      {"src/.hidden/x.py", {}, true},
      {"./src/a.py", {}, false},
      {"src/../a.py", {}, false},
      {"src/app.min.js", {}, true},
      {"src/v1.js", {}, false},
      {"src/a.ts", {"*.ts"}, true},
      {"src/a.d.ts", {"*.d.ts"}, true},
      {"src/a.ts", {"*.d.ts"}, false},
      {"generated/a.py", {"generated/"}, true},
      {"generated", {"generated/"}, true},
      {"src/gen/a.py", {"src/gen"}, true},
      {"src/general.py", {"gen"}, false},
      {"src/!keep.rs", {"!keep.rs"}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(indexing::should_skip_scan_path(c.path, false, c.patterns, kNoEntries), c.skipped) << c.path;
}

// Every walk leaves out the same folders by name: the structure-cache
// scan, the index run, the watcher's pruning and its file filter. A folder
// the scan skipped but the index entered (deps/, _build/) hid the changes
// made there while cvn was stopped from the next start, and its files
// from the listings, although the graph held them.
TEST(WalkFilters, EveryWalkLeavesOutTheSameFolders) {
  struct FolderCase {
    const char* name;
    bool left_out;
  };
  const FolderCase cases[] = {
      {"deps", false},        {"_build", false},      {"src", false},         {"lib", false},
      {"target", false},      {"build", false},       {"coverage", false},     {"vendor", true},
      {"node_modules", true}, {"dist", true},         {"venv", false},         {"__pycache__", true},
      {".git", true},         {".venv", true},        {".next", true},        {".nuxt", true},
      {".output", true},      {".local", true},       {".cache", true},       {".svelte-kit", true},
      {".cvn", true},         {".github", true},      {".vscode", true},
  };
  for (const auto& c : cases) {
    for (std::string folder : {std::string(c.name), "pkg/" + std::string(c.name)}) {
      const std::string file = folder + "/mod.py";
      const bool hidden = c.name[0] == '.';
      EXPECT_EQ(indexing::should_skip_scan_path(folder, true, {}, kNoEntries), c.left_out) << folder;
      EXPECT_EQ(indexing::should_skip_scan_path(file, false, {}, kNoEntries), c.left_out) << file;
      EXPECT_EQ(hidden || indexing::is_collection_skipped_folder(folder, kNoEntries), c.left_out) << folder;
      EXPECT_EQ(indexing::is_skipped_dir(folder, {}, kNoEntries), c.left_out) << folder;
      EXPECT_EQ(indexing::should_index_path(file, {}, kNoEntries), !c.left_out) << file;
    }
  }
}

// The scan leaves out the minified files and bundles the index leaves
// out, and only those: a file the index holds is one the next start must
// look at and the listings must show.
TEST(WalkFilters, TheScanAndTheIndexTellMinifiedFilesAlike) {
  const struct {
    const char* path;
    bool minified;
  } cases[] = {
      {"src/app.min.js", true},          {"src/app.min.mjs", true},     {"src/app.min.ts", true},
      {"src/lib.bundle.js", true},       {"src/lib.bundle.ts", true},   {"config/webpack.prod.js", false},
      {"config/env.production.js", false}, {"src/home.chunk.js", false},  {"src/x-chunk-1.js", false},
      {"src/app.min.jsx", false},        {"src/vendors~main.4f3a9c2187.js", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(indexing::should_skip_scan_path(c.path, false, {}, kNoEntries), c.minified) << c.path;
    EXPECT_EQ(indexing::should_index_path(c.path, {}, kNoEntries), !c.minified) << c.path;
  }
  // A folder is no file: one named like a bundle is entered by both.
  EXPECT_FALSE(indexing::should_skip_scan_path("assets/app.min.js", true, {}, kNoEntries));
  EXPECT_FALSE(indexing::is_skipped_dir("assets/app.min.js", {}, kNoEntries));
}

TEST(WalkFilters, WatcherFilterAndDirectoryPruning) {
  EXPECT_TRUE(indexing::should_index_path("src/a.py", {}, kNoEntries));
  EXPECT_FALSE(indexing::should_index_path("src/.hidden/a.py", {}, kNoEntries));
  EXPECT_FALSE(indexing::should_index_path("lib/node_modules/x.js", {}, kNoEntries));
  EXPECT_TRUE(indexing::should_index_path("lib/target/x.rs", {}, kNoEntries));
  EXPECT_TRUE(indexing::should_index_path("lib/targets.rs", {}, kNoEntries));
  EXPECT_FALSE(indexing::should_index_path("src/app.min.js", {}, kNoEntries));
  EXPECT_FALSE(indexing::should_index_path("notes.txt", {}, kNoEntries));
  EXPECT_FALSE(indexing::should_index_path("a/b.rs", {"*.rs"}, kNoEntries));
  // A go.mod says where its module's imports lie: its edits are watched.
  EXPECT_TRUE(indexing::should_index_path("tools/go.mod", {}, kNoEntries));
  EXPECT_FALSE(indexing::should_index_path("tools/go.sum", {}, kNoEntries));

  EXPECT_TRUE(indexing::is_skipped_dir(".svelte-kit", {}, kNoEntries));
  EXPECT_TRUE(indexing::is_skipped_dir("node_modules", {}, kNoEntries));
  // The watcher prunes exactly the folders the index run never enters:
  // the index enters deps/ and _build/, so the watcher follows them.
  for (std::string_view folder : {"deps", "_build", "build", "vendor", "src", "lib"})
    EXPECT_EQ(indexing::is_skipped_dir(folder, {}, kNoEntries), indexing::is_collection_skipped_folder(folder, kNoEntries))
        << folder;
  EXPECT_FALSE(indexing::is_skipped_dir("src", {}, kNoEntries));
  EXPECT_TRUE(indexing::is_skipped_dir("generated", {"generated"}, kNoEntries));
  EXPECT_FALSE(indexing::is_skipped_dir("generated2", {"generated"}, kNoEntries));
  EXPECT_FALSE(indexing::is_minified_name("app.min.jsx"));
  EXPECT_TRUE(indexing::is_minified_name("app.bundle.ts"));
}

TEST(WalkFilters, MaxFileBytesReadsAnUnsignedNumber) {
  const std::pair<const char*, std::uint64_t> cases[] = {
      {" 5000", 2000000}, {"+5000", 5000}, {"0", 0}, {"-1", 2000000}, {"", 2000000}, {"+", 2000000},
      {"99999999999999999999", 2000000}};
  for (auto [value, expected] : cases) {
    setenv("CVN_MAX_FILE_BYTES", value, 1);
    EXPECT_EQ(indexing::max_file_bytes(), expected) << value;
  }
  unsetenv("CVN_MAX_FILE_BYTES");
  EXPECT_EQ(indexing::max_file_bytes(), 2000000u);
}

TEST(WalkFilters, EnvironmentSwitches) {
  const std::pair<const char*, bool> cases[] = {{"OFF", false}, {" false ", false}, {"0", false}, {"no", false},
                                                {"", true},     {"1", true},         {"yes", true}, {"disabled", true}};
  for (auto [value, on] : cases) {
    setenv("CVN_TEST_SWITCH", value, 1);
    EXPECT_EQ(indexing::env_flag_on("CVN_TEST_SWITCH"), on) << value;
  }
  unsetenv("CVN_TEST_SWITCH");
  EXPECT_TRUE(indexing::env_flag_on("CVN_TEST_SWITCH"));
}

TEST(WalkFilters, LowMemoryComparesAvailableMemoryWithTheMinimum) {
  testing_support::TempDir dir;
  setenv("CV_EMBED_MIN_MEM_MB", " 800 ", 1);
  EXPECT_TRUE(indexing::low_memory_for_embeddings(dir.write("low", "MemTotal: 1 kB\nMemAvailable:  819199 kB\n")));
  EXPECT_FALSE(indexing::low_memory_for_embeddings(dir.write("ok", "MemAvailable: 819200 kB\n")));
  EXPECT_FALSE(indexing::low_memory_for_embeddings(dir.write("empty", "")));
  EXPECT_FALSE(indexing::low_memory_for_embeddings(dir.path() / "missing"));
  unsetenv("CV_EMBED_MIN_MEM_MB");
}

TEST(WalkFilters, ProjectRootIsTheNearestMarkedFolder) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "p/.git");
  std::filesystem::create_directories(dir.path() / "p/src/.cvn");
  EXPECT_EQ(indexing::find_project_root(dir.path() / "p/src/a.rs"), dir.path() / "p/src");
  EXPECT_EQ(indexing::find_project_root(dir.path() / "p/lib/b.rs"), dir.path() / "p");

  testing_support::TempDir other;
  other.write("q/.git", "gitdir: elsewhere\n");  // a linked worktree's file does not count
  auto root = indexing::find_project_root(other.path() / "q/a.rs");
  EXPECT_TRUE(!root || !root->string().starts_with(other.path().string()));
}

}  // namespace
