// The gitignore matcher: glob syntax, rule order, anchoring, folders and
// the collection of a tree's ignore files.
#include "index/gitignore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace {

using indexing::GitignoreMatcher;
using indexing::GitignoreSet;
using indexing::GitignoreVerdict;

TEST(Gitignore, GlobSyntax) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"*.log", "a.log", true},        {"*.log", "a/b.log", false},    {"a?c", "abc", true},
      {"a?c", "a/c", false},           {"**/x.py", "x.py", true},      {"**/x.py", "a/b/x.py", true},
      {"a/**", "a/b/c", true},         {"a/**", "a", false},           {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},     {"[abc].py", "b.py", true},     {"[!abc].py", "b.py", false},
      {"[a-c]x", "cx", true},          {"\\*.py", "*.py", true},       {"\\*.py", "a.py", false},
      {"[unclosed", "[unclosed", true}};
  for (auto [glob, text, expected] : cases)
    EXPECT_EQ(indexing::gitignore_glob_match(glob, text), expected) << glob << " ~ " << text;
}

TEST(Gitignore, LastMatchingRuleDecidesAndFolderRulesSkipFiles) {
  GitignoreMatcher matcher("", "# comment\n*.log\n!keep.log\nbuild/\n/root_only.py\ndocs/*.md\n");
  EXPECT_EQ(matcher.verdict("a/x.log", false), GitignoreVerdict::Ignore);
  EXPECT_EQ(matcher.verdict("keep.log", false), GitignoreVerdict::Whitelist);
  EXPECT_EQ(matcher.verdict("src/build", true), GitignoreVerdict::Ignore);
  EXPECT_EQ(matcher.verdict("src/build", false), GitignoreVerdict::None);
  EXPECT_EQ(matcher.verdict("root_only.py", false), GitignoreVerdict::Ignore);
  EXPECT_EQ(matcher.verdict("src/root_only.py", false), GitignoreVerdict::None);
  EXPECT_EQ(matcher.verdict("docs/a.md", false), GitignoreVerdict::Ignore);
  EXPECT_EQ(matcher.verdict("src/docs/a.md", false), GitignoreVerdict::None);
}

TEST(Gitignore, ParentFoldersAndDeeperFilesAreAsked) {
  GitignoreSet set;
  set.add(GitignoreMatcher("", "out/\n*.gen.py\n"));
  set.add(GitignoreMatcher("src", "!keep.gen.py\n/local.py\n"));
  EXPECT_TRUE(set.is_ignored("out/deep/a.py", false));  // inside an ignored folder
  EXPECT_TRUE(set.is_ignored("lib/x.gen.py", false));
  EXPECT_FALSE(set.is_ignored("src/keep.gen.py", false));  // the deeper file re-includes it
  EXPECT_TRUE(set.is_ignored("src/local.py", false));
  EXPECT_FALSE(set.is_ignored("local.py", false));  // anchored at src/, not at the root
  EXPECT_FALSE(set.is_ignored("src/a.py", false));
}

TEST(Gitignore, CollectionSkipsPrunedFolders) {
  testing_support::TempDir dir;
  dir.write(".gitignore", "*.log\n");
  dir.write("src/.gitignore", "x.py\n");
  dir.write("node_modules/pkg/.gitignore", "*.py\n");
  dir.write("generated/.gitignore", "*.py\n");
  GitignoreSet set = indexing::collect_gitignores(dir.path(), {"generated"});
  EXPECT_EQ(set.size(), 2u);
  EXPECT_TRUE(set.is_ignored("src/x.py", false));
  EXPECT_FALSE(set.is_ignored("node_modules/pkg/a.py", false));
}

// The collection reads the entries' types from the listing: a link is
// neither a folder to go into nor an ignore file, wherever it points.
TEST(Gitignore, CollectionFollowsNoLinks) {
  testing_support::TempDir dir;
  dir.write("real/.gitignore", "*.tmp\n");
  dir.write("elsewhere/rules", "*.py\n");
  std::filesystem::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
  std::filesystem::create_directory(dir.path() / "src");
  std::filesystem::create_symlink(dir.path() / "elsewhere" / "rules", dir.path() / "src" / ".gitignore");
  GitignoreSet set = indexing::collect_gitignores(dir.path(), {});
  EXPECT_EQ(set.size(), 1u);
  EXPECT_TRUE(set.is_ignored("real/a.tmp", false));
  EXPECT_FALSE(set.is_ignored("linked/a.tmp", false));
  EXPECT_FALSE(set.is_ignored("src/a.py", false));
}

// A root .gitignore that ignores every entry at the root (Debian's source
// packages end theirs with "/*") is named as the reason nothing is
// indexed; one that leaves anything in is not.
TEST(Gitignore, ARootGitignoreIgnoringEverythingIsNamed) {
  struct Case {
    const char* gitignore;  // nullptr: no .gitignore
    bool named;
  };
  const Case cases[] = {
      {"/*\n!/debian/\n", true},
      {"*\n", true},
      {"/*\n!/src/\n", false},
      {"build/\n", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    dir.write("src/a.py", "def f():\n    return 1\n");
    dir.write("Makefile", "all:\n");
    dir.write(".cvn/graph", "");  // hidden entries are not counted
    if (c.gitignore) dir.write(".gitignore", c.gitignore);
    const auto notice = indexing::root_ignored_whole_notice(dir.path());
    EXPECT_EQ(notice.has_value(), c.named) << (c.gitignore ? c.gitignore : "(none)");
    if (notice) {
      EXPECT_NE(notice->find("ignores every entry at its root (2;"), std::string::npos) << *notice;
    }
  }
  testing_support::TempDir empty;
  empty.write(".gitignore", "/*\n");
  EXPECT_FALSE(indexing::root_ignored_whole_notice(empty.path()));  // nothing at the root to ignore
}

}  // namespace
