// The component glob: the claimed-file and danger-zone examples, bytes
// against characters, and patterns that would backtrack exponentially.
#include "plan/glob_match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the glob matcher on pairs of pattern and path held in memory, with no files involved. The
// first test is a table of expected answers, the second uses inputs on which a matcher that tries
// every split would run for a very long time.
struct Case {
  const char* pattern;
  const char* path;
  bool matches;
};

TEST(GlobMatch, ClaimAndDangerZoneExamples) {
  const Case cases[] = {
      {"src/*.rs", "src/main.rs", true},       {"src/*.rs", "src/bin/tool.rs", false},
      {"src/*.rs", "main.rs", false},          {"src/**/*.rs", "src/main.rs", true},
      {"src/**/*.rs", "src/a/b/c.rs", true},   {"**/Makefile", "Makefile", true},
      {"**/Makefile", "tools/x/Makefile", true}, {"**", ".git/config", true},
      {"docs/**", "docs", true},               {"docs/**", "docs/a/b", true},
      {"file?.txt", "file1.txt", true},        {"file?.txt", "file10.txt", false},
      {"file?.txt", "file\xc3\xa9.txt", false}, {"*.md", ".hidden.md", true},
      {"./src/*.rs", "src/a.rs", false},       {"/src/*.rs", "src/a.rs", false},
      {"secrets/**", "secrets", true},         {"secrets/**", "secrets/a/b.pem", true},
      {"*.env", "prod.env", true},             {"*.env", "config/prod.env", false},
      {"**/*.env", "config/prod.env", true},   {"db/migrations/*", "db/migrations/old/001.sql", false},
      {"secrets/", "secrets", false},          {"secrets/", "secrets/", true},
      {"secrets/**", "/abs/secrets/k", false}, {"a**b", "axxb", true},
      {"a**b", "a/b", false},                  {"Secrets/**", "secrets/k", false},
      {"", "", true},                          {"*", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plan::glob_match_path(c.pattern, c.path), c.matches) << c.pattern << " vs " << c.path;
}

TEST(GlobMatch, StarsAndDoubleStarsStayFastOnLongInputs) {
  // The final b of the first pattern does not occur in the name. Plain backtracking would try
  // every way to place six a's among 200, about 82 billion, before giving up. No time limit is
  // asserted, so a slow matcher shows as a test that does not finish.
  const std::string name(200, 'a');
  EXPECT_FALSE(plan::glob_match_segment("*a*a*a*a*a*a*b", name));
  EXPECT_TRUE(plan::glob_match_segment("*a*a*a*a*a*a*", name));
  std::string deep;
  // The same trap for whole components: four d's can be placed among 60 in 487635 ways, and none
  // of them leads to a final x.
  for (int i = 0; i < 60; ++i) deep += "d/";
  deep += "file";
  EXPECT_FALSE(plan::glob_match_path("**/d/**/d/**/d/**/d/**/x", deep));
  EXPECT_TRUE(plan::glob_match_path("**/d/**/d/**/d/**/d/**/file", deep));
}

}  // namespace
