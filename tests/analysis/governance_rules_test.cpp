// Policy and CODEOWNERS rules: the glob dialect's expressions and matches,
// the policy file's field rules, verdicts, CODEOWNERS lines and the
// last-match rule.
#include <gtest/gtest.h>

#include "analysis/codeowners/codeowners.h"
#include "analysis/policy/path_glob.h"
#include "analysis/policy/policy_rules.h"

namespace {

TEST(PathGlob, ExpressionsAndMatches) {
  EXPECT_EQ(policy::glob_expression("src/**"), "^src/.*$");
  EXPECT_EQ(policy::glob_expression("*.md"), "^(?:.*/)?[^/]*\\.md$");
  EXPECT_EQ(policy::glob_expression("build"), "^(?:.*/)?build$");
  EXPECT_EQ(policy::glob_expression("/README.md"), "^README\\.md$");
  // A missing expression is not a failed match: the table below still expects "**" to match "x".
  EXPECT_EQ(policy::glob_expression("**"), std::nullopt);

  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"*", "any/thing.rs", true},
           {"**", "x", true},
           {"src/**", "src/lib.rs", true},
           {"src/**", "lib/src/lib.rs", false},
           {"*.md", "docs/deep/a.md", true},
           {"*.md", "a.mdx", false},
           {"docs/", "docs/guide/intro.md", true},
           {"docs/", "other/docs/a.md", false},
           {"build", "build", true},
           {"build", "app/build", true},
           {"build", "build/app.js", false},
           {"/README.md", "README.md", true},
           {"/README.md", "docs/README.md", false},
           {"src/*.rs", "src/a/b.rs", false},
           {"src/?.rs", "src/a.rs", true},
           {"src/?.rs", "src/ab.rs", false},
           {"**/test/**", "a/test/b.rs", true},
           {"a+(b)[c]{d}|$^.rs", "a+(b)[c]{d}|$^.rs", true},
           {"a+(b).rs", "aa(b).rs", false},
           {"lib\\x", "lib\\x", true},
       })
    EXPECT_EQ(policy::glob_matches(c.pattern, c.path), c.matches) << c.pattern << " ~ " << c.path;
  EXPECT_EQ(policy::normalize_rule_path(".\\src\\lib.rs"), "src/lib.rs");
  EXPECT_EQ(policy::normalize_rule_path("/src/a.rs"), "src/a.rs");
}

TEST(PolicyRules, FieldRulesVerdictsAndBadFiles) {
  const auto rules = policy::parse_rules(R"(
title = "ignored"
[[rule]]
pattern = "src/**"
kind = "frozen"
owners = ["@core"]
[[rule]]
pattern = "*.rs"
kind = "blast_cap"
max_blast = 10
note = "hot path"
owners = ["@core", "@perf"]
[[rule]]
pattern = "x"
kind = "approve"
[[rule]]
pattern = "   "
[[rule]]
pattern = "docs/"
[[rule]]
pattern = "gen/"
kind = " frozen "
owners = ["@a", 3, "@b"]
max_blast = -1
note = 4
[[rule]]
kind = "frozen"
)");
  // Seven tables give four rules: the unknown kind "approve", the blank pattern and the missing
  // pattern each drop their table, so rules[2] is "docs/", Protected for want of a kind, and
  // rules[3] is "gen/".
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[2].kind, policy::PolicyKind::Protected);
  EXPECT_EQ(rules[3].kind, policy::PolicyKind::Frozen);
  // A bad optional field does not cost the rule: owner 3 is skipped, and the negative max_blast
  // and numeric note stay unset.
  EXPECT_EQ(rules[3].owners, (std::vector<std::string>{"@a", "@b"}));
  EXPECT_FALSE(rules[3].max_blast);
  EXPECT_FALSE(rules[3].note);
  EXPECT_EQ(rules[1].max_blast, 10u);

  EXPECT_EQ(policy::verdict("./src/lib.rs", rules),
            "./src/lib.rs: FROZEN; BLAST CAP (hot path) [max 10 dependents]; approval required from @core, @perf");
  EXPECT_EQ(policy::verdict("src\\lib.rs", rules),
            "src\\lib.rs: FROZEN; BLAST CAP (hot path) [max 10 dependents]; approval required from @core, @perf");
  EXPECT_EQ(policy::verdict("docs/a.md", rules), "docs/a.md: PROTECTED");
  EXPECT_EQ(policy::verdict("README.md", rules), "no policy applies to README.md");

  EXPECT_TRUE(policy::parse_rules("not [ toml").empty());
  EXPECT_TRUE(policy::parse_rules("rule = 3").empty());
  // Single brackets make one table, not an array of tables, so even a valid pattern inside gives
  // no rule.
  EXPECT_TRUE(policy::parse_rules("[rule]\npattern = \"a\"").empty());
}

TEST(Codeowners, LinesAndLastMatch) {
  const auto rules = codeowners::parse(
      "# owners\n*.js @web # front end\r\ndocs/ team-docs\n\n   \n* @all\nsrc/** @core dev@example.com x\n"
      "src/gen/** \n");
  // Comment and blank lines give no rule, but a pattern without owners does; it has to stay in the
  // list to override earlier matches.
  ASSERT_EQ(rules.size(), 5u);
  EXPECT_EQ(rules[0].pattern, "*.js");
  EXPECT_EQ(rules[0].owners, std::vector<std::string>{"@web"});
  EXPECT_EQ(rules[1].pattern, "docs/");
  EXPECT_TRUE(rules[1].owners.empty());
  EXPECT_EQ(codeowners::owners_for("src/a.rs", rules), (std::vector<std::string>{"@core", "dev@example.com"}));
  EXPECT_EQ(codeowners::owners_for("./src/a.rs", rules), codeowners::owners_for("src\\a.rs", rules));
  EXPECT_EQ(codeowners::owners_for("README.md", rules), std::vector<std::string>{"@all"});
  EXPECT_TRUE(codeowners::owners_for("src/gen/x.rs", rules).empty());  // last match names nobody
  EXPECT_TRUE(codeowners::owners_for("a.rs", {}).empty());
}

}  // namespace
