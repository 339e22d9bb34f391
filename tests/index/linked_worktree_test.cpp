// Linked worktrees inside a project, made by real git: every walk leaves
// them out, and keeps the other folders that hold a `.git` of their own (a
// submodule, a nested repository, another repository's worktree) as before.
// A project that is itself a linked worktree indexes like any other.
#include "index/linked_worktree.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "index/directory_scan.h"
#include "index/gitignore.h"
#include "index/source_collection.h"
#include "index/walk_filters.h"
#include "support/temp_dir.h"
#include "support/test_git.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run_test_git;

std::set<std::string> collected(const fs::path& root) {
  auto files = indexing::collect_source_files(root, {});
  EXPECT_TRUE(files) << files.error().message();
  std::set<std::string> keys;
  if (files)
    for (const auto& file : *files) keys.insert(file.key);
  return keys;
}

std::set<std::string> scanned(const fs::path& root) {
  std::set<std::string> keys;
  for (const auto& [key, meta] : indexing::scan_tree(root, {}).files) keys.insert(key);
  return keys;
}

class LinkedWorktree : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("lib/lib.py", "def g():\n    return 2\n");
    run_test_git(lib(), {"init", "-q"});
    run_test_git(lib(), {"add", "-A"});
    run_test_git(lib(), {"commit", "-qm", "lib"});
    dir_.write("main/a.py", "def f():\n    return 1\n");
    run_test_git(main(), {"init", "-q"});
    run_test_git(main(), {"add", "-A"});
    run_test_git(main(), {"commit", "-qm", "one"});
  }

  fs::path lib() const { return dir_.path() / "lib"; }
  fs::path main() const { return dir_.path() / "main"; }

  testing_support::TempDir dir_;
};

TEST_F(LinkedWorktree, EveryWalkLeavesItOutAndKeepsTheOtherFoldersWithAGitOfTheirOwn) {
  run_test_git(main(), {"worktree", "add", "-q", "wt"});
  // Git writes a relative pointer when asked to (worktree.useRelativePaths).
  run_test_git(main(), {"worktree", "add", "-q", "wt-relative"});
  base::write_file_atomically(main() / "wt-relative" / ".git", "gitdir: ../.git/worktrees/wt-relative\n").value();
  run_test_git(main(), {"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib().string(), "sub"});
  dir_.write("main/nested/n.py", "x = 1\n");
  run_test_git(main() / "nested", {"init", "-q"});
  run_test_git(lib(), {"worktree", "add", "-q", (main() / "other").string()});
  dir_.write("main/pointer/p.py", "y = 1\n");
  dir_.write("main/pointer/.git", "not a pointer\n");
  dir_.write("main/wt/.gitignore", "*.py\n");

  const std::set<std::string> expected = {"./a.py", "./nested/n.py", "./other/lib.py", "./pointer/p.py",
                                          "./sub/lib.py"};
  EXPECT_EQ(collected(main()), expected);
  EXPECT_EQ(scanned(main()), expected);

  // The watcher's folder rule, and its filter of single files, which may
  // come from the folder before git wrote its `.git`.
  const auto on_disk = indexing::entries_on_disk(main());
  struct Case {
    const char* folder;
    bool left_out;
  };
  for (const Case& c : {Case{"wt", true}, Case{"wt-relative", true}, Case{"sub", false}, Case{"nested", false},
                        Case{"other", false}, Case{"pointer", false}}) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(indexing::is_skipped_dir(c.folder, {}, on_disk), c.left_out);
    EXPECT_EQ(indexing::lies_in_linked_worktree(std::string(c.folder) + "/x/a.py", on_disk), c.left_out);
  }
  // A listing (a commit's tree) holds no worktree.
  EXPECT_FALSE(indexing::is_skipped_dir("wt", {}, [](std::string_view) { return true; }));
  // The worktree's own ignore file rules nothing of the project.
  EXPECT_TRUE(indexing::collect_gitignores(main(), {}).empty());
}

TEST_F(LinkedWorktree, AProjectThatIsALinkedWorktreeIndexesAsAnyOther) {
  run_test_git(main(), {"worktree", "add", "-q", (dir_.path() / "outside").string()});
  const fs::path project = dir_.path() / "outside";
  // A worktree of the same repository inside it is left out all the same.
  run_test_git(main(), {"worktree", "add", "-q", (project / "inner").string()});
  EXPECT_TRUE(indexing::is_linked_worktree_folder(project / "inner"));
  const std::set<std::string> expected = {"./a.py"};
  EXPECT_EQ(collected(project), expected);
  EXPECT_EQ(scanned(project), expected);
}

}  // namespace
