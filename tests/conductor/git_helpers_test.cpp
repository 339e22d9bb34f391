#include "conductor/git_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "conductor/scratch_worktree.h"
#include "plan/git_repo.h"
#include "support/scoped_env.h"

namespace {

using plan_testing::GitRepo;
namespace fs = std::filesystem;

std::vector<fs::path> scratch_folders(const fs::path& tmp) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(tmp)) {
    if (entry.path().filename().string().starts_with("cvn-conductor-")) found.push_back(entry.path());
  }
  return found;
}

TEST(ConductorGit, RevParseMergeBaseAndTheirErrors) {
  GitRepo repo;
  auto head = conductor::rev_parse(repo.root(), "HEAD");
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->size(), 40u);
  EXPECT_EQ(*conductor::head_sha(repo.root()), *head);

  repo.git({"checkout", "-q", "--orphan", "other"});
  repo.write("b.txt", "b\n");
  repo.commit_all("unrelated");
  auto unrelated = conductor::merge_base(repo.root(), "main", "other");
  ASSERT_FALSE(unrelated);
  EXPECT_EQ(unrelated.error().message(),
            "git merge-base main other failed in " + repo.root().string() + ": the two have no commit in common");

  // A ref that starts with "-" never reaches git as an option.
  for (std::string bad : {"-x", "--output=/tmp/owned", ""}) {
    auto refused = conductor::rev_parse(repo.root(), bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message(), "git rev-parse " + bad + " failed in " + repo.root().string());
  }
  EXPECT_FALSE(conductor::merge_base(repo.root(), "main", "-x"));
  EXPECT_EQ(conductor::rev_parse(repo.root(), "no-such-ref").error().message(),
            "git rev-parse no-such-ref failed in " + repo.root().string() + ": no such revision");
  EXPECT_TRUE(conductor::rev_parse(repo.root().parent_path(), "main").error().message().starts_with(
      "git rev-parse main failed in " + repo.root().parent_path().string() + ": fatal: not a git repository"));
}

TEST(ConductorGit, ListWorktreesGivesBranchesAndDetachedCommitsOfTheOthers) {
  GitRepo repo;
  EXPECT_TRUE(conductor::list_worktrees(repo.root())->empty());
  repo.git({"worktree", "add", "-q", "-b", "agent/x", (repo.temp() / "wa").string()});
  repo.git({"worktree", "add", "-q", "--detach", (repo.temp() / "wd").string()});
  std::string head = *conductor::head_sha(repo.root());
  auto refs = conductor::list_worktrees(repo.root());
  ASSERT_TRUE(refs);
  EXPECT_EQ(*refs, (std::vector<std::string>{"agent/x", head}));
  // The own entry is left out when the repository is reached through a link.
  fs::create_directory_symlink(repo.root(), repo.temp() / "link");
  EXPECT_EQ(*conductor::list_worktrees(repo.temp() / "link"), *refs);
}

TEST(ConductorGit, FingerprintIgnoresOnlyTheProgramsOwnFiles) {
  GitRepo repo;
  std::string head = *conductor::head_sha(repo.root());
  EXPECT_EQ(conductor::worktree_fingerprint(repo.root()), head);
  repo.write(".cvn/index_state.json", "{}");
  repo.write(".cvn.json", "{}");
  repo.write(".cvnignore", "x\n");
  EXPECT_EQ(conductor::worktree_fingerprint(repo.root()), head);
  repo.write("untracked.txt", "u\n");
  EXPECT_FALSE(conductor::worktree_fingerprint(repo.root()));
  fs::remove(repo.root() / "untracked.txt");
  repo.write("README.md", "changed\n");
  EXPECT_FALSE(conductor::worktree_fingerprint(repo.root()));
  EXPECT_FALSE(conductor::worktree_fingerprint(repo.temp() / "nowhere"));
}

TEST(ConductorGit, ReadFileLinesCutsTheRange) {
  GitRepo repo;
  repo.write("a.txt", "one\r\ntwo\r\nthree\r\nfour\n");
  EXPECT_EQ(conductor::read_file_lines(repo.root(), "a.txt", -5, 3), "one\ntwo\nthree");
  EXPECT_EQ(conductor::read_file_lines(repo.root(), "a.txt", 2, 100), "three\nfour");
  EXPECT_FALSE(conductor::read_file_lines(repo.root(), "a.txt", 4, 1));
  EXPECT_FALSE(conductor::read_file_lines(repo.root(), "a.txt", 1, 0));
  EXPECT_FALSE(conductor::read_file_lines(repo.root(), "missing.txt", 0, 1));
  repo.write("bad.txt", "\xff\xfe\n");
  EXPECT_FALSE(conductor::read_file_lines(repo.root(), "bad.txt", 0, 1));
  EXPECT_EQ(conductor::read_file_lines("/nowhere", repo.root() / "a.txt", 3, 1), "four");
}

TEST(ConductorGit, SmallHelpers) {
  EXPECT_EQ(conductor::socket_path("/r"), fs::path("/r/.cvn/conductor.sock"));
  EXPECT_EQ(conductor::or_unknown(std::nullopt), "?");
  EXPECT_EQ(conductor::or_unknown("main"), "main");
  EXPECT_EQ(conductor::canonical_path_text("/no/such/\xff"), "/no/such/\xff");
  EXPECT_TRUE(conductor::same_path("/a/b/", "/a//b"));
  EXPECT_FALSE(conductor::same_path("/a/b", "/a/c"));
  EXPECT_EQ(conductor::scratch_revision_label("feature/x~1"), "feature_x_1");
  EXPECT_EQ(conductor::scratch_revision_label("origin/main"), "origin_main");
  EXPECT_EQ(conductor::scratch_revision_label("fé-1"), "fé_1");
}

TEST(ScratchWorktree, TwoOfOneRevisionGetOwnFoldersAndBothGoWhenDropped) {
  GitRepo repo;
  testing_support::ScopedEnv env;
  fs::path tmp = repo.temp() / "tmp";
  fs::create_directories(tmp);
  env.set("TMPDIR", tmp.string());
  {
    auto first = conductor::ScratchWorktree::create(repo.root(), "main");
    auto second = conductor::ScratchWorktree::create(repo.root(), "main");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path(), second->path());
    EXPECT_TRUE(fs::exists(first->path() / "README.md"));
    EXPECT_TRUE(first->path().filename().string().ends_with("-main"));
    EXPECT_EQ(scratch_folders(tmp).size(), 2u);
    conductor::ScratchWorktree moved = std::move(*first);
    EXPECT_TRUE(fs::exists(moved.path()));
  }
  EXPECT_TRUE(scratch_folders(tmp).empty());
  EXPECT_TRUE(conductor::list_worktrees(repo.root())->empty());

  auto missing = conductor::ScratchWorktree::create(repo.root(), "no-such-rev");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("git worktree add no-such-rev failed: "))
      << missing.error().message();
  auto option = conductor::ScratchWorktree::create(repo.root(), "-b");
  ASSERT_FALSE(option);
  EXPECT_TRUE(scratch_folders(tmp).empty());
  EXPECT_TRUE(conductor::list_worktrees(repo.root())->empty());
}

}  // namespace
