// Claim expansion over a real tree and the overlap check.
#include "plan/claims.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Expands claim patterns against a small directory tree, then checks that two sub-plans claiming
// the same path are reported. The fixture writes the tree before each test, and expand turns both
// outcomes of an expansion into a list of strings, so a table can hold matches and error texts
// alike. The overlap tests need no tree, as they compare the claim strings of sub-plans built in
// memory.
class ClaimTree : public testing::Test {
 protected:
  void SetUp() override {
    // These are 15 files, the number the "**" check below relies on; adding one here means
    // changing it there.
    for (const char* file : {"src/main.rs", "src/lib.rs", "src/bin/tool.rs", "src/a/b.rs", "src/a/b/c.rs", "main.rs",
                             "Makefile", "tools/x/Makefile", "docs/guide.md", "docs/deep/x.md", "file1.txt",
                             "file10.txt", "file\xc3\xa9.txt", ".hidden.md", ".git/config"})
      dir_.write(file, "x");
    fs::create_symlink(dir_.path() / "src", dir_.path() / "linked");
  }
  Paths expand(const std::string& pattern) {
    auto out = plan::expand_claimed_globs(dir_.path(), pattern);
    return out ? *out : Paths{"error: " + out.error().message()};
  }
  testing_support::TempDir dir_;
};

TEST_F(ClaimTree, WildcardsMatchComponentByComponent) {
  struct Case {
    std::string pattern;
    Paths expected;
  };
  // The expected lists are in sorted order. "file?.txt" leaves out file10.txt, which has two
  // characters in that place, and the name with the accented letter, whose UTF-8 form takes two
  // bytes there.
  for (const Case& c : std::vector<Case>{
           {"src/*.rs", {"src/lib.rs", "src/main.rs"}},
           {"src/**/*.rs", {"src/a/b.rs", "src/a/b/c.rs", "src/bin/tool.rs", "src/lib.rs", "src/main.rs"}},
           {"**/Makefile", {"Makefile", "tools/x/Makefile"}},
           {"docs/**", {"docs/deep/x.md", "docs/guide.md"}},
           {"file?.txt", {"file1.txt"}},
           {"*.md", {".hidden.md"}},
           {"./src/*.rs", {"error: glob pattern './src/*.rs' matched zero files"}},
           {"/src/*.rs", {"error: glob pattern '/src/*.rs' matched zero files"}},
       })
    EXPECT_EQ(expand(c.pattern), c.expected) << c.pattern;
  Paths all = expand("**");
  // Exactly the files written by SetUp: hidden ones and those under .git count, while directories
  // and the symlink do not.
  EXPECT_EQ(all.size(), 15u);
  EXPECT_TRUE(std::find(all.begin(), all.end(), ".git/config") != all.end());
  EXPECT_TRUE(std::find(all.begin(), all.end(), "linked/main.rs") == all.end());
}

TEST_F(ClaimTree, LiteralsStandForThemselvesButMayNotClimbOut) {
  // No such file is in the tree: a path without wildcards is returned without having to exist, so
  // a plan can claim a file it will create.
  EXPECT_EQ(expand("src/app.rs"), Paths{"src/app.rs"});
  EXPECT_EQ(expand("src/"), Paths{"src/"});
  // One spelling, so that two spellings of a file meet in the overlap check.
  EXPECT_EQ(expand("./src//./app.rs"), Paths{"src/app.rs"});
  // The trailing slash survives the clean-up of the spelling.
  EXPECT_EQ(expand("./src/"), Paths{"src/"});
  EXPECT_EQ(expand(""), Paths{""});
  // The second path starts inside the root and then climbs above it, so looking at the first
  // component would not be enough.
  for (std::string bad : {"../x.rs", "src/../../x", "/etc/passwd"})
    EXPECT_EQ(expand(bad), Paths{"error: claimed path '" + bad +
                                 "' must be relative to the project root and must not contain '..'"});
}

TEST(ClaimOverlap, FirstRepeatedPathNamesBothClaimants) {
  auto sub = [](std::string name, std::vector<std::string> claims) {
    return plan::SubPlan::create("p", std::move(name), "", std::move(claims), {});
  };
  EXPECT_EQ(plan::check_claim_overlap({sub("a", {"x.rs", "y.rs"}), sub("b", {"y.rs"})}).error().message(),
            "file 'y.rs' claimed by both 'a' and 'b'");
  // A path repeated within one sub-plan counts as an overlap too, and the message then names that
  // sub-plan twice.
  EXPECT_EQ(plan::check_claim_overlap({sub("a", {"x.rs", "x.rs"})}).error().message(),
            "file 'x.rs' claimed by both 'a' and 'a'");
  // Claims are compared as whole paths, so a directory and a file below it do not collide.
  EXPECT_TRUE(plan::check_claim_overlap({sub("a", {"src/"}), sub("b", {"src/x.rs"})}));
  // A plan file written by an earlier version may hold other spellings.
  EXPECT_EQ(plan::check_claim_overlap({sub("a", {"src/x.rs"}), sub("b", {"./src//x.rs"})}).error().message(),
            "file './src//x.rs' claimed by both 'a' and 'b'");
}

}  // namespace
