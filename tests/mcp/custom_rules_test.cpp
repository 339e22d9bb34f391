// The rules file as it loads (required keys, untagged thresholds, unknown
// keys, the reserved prefix) and the rules evaluated against subjects.
#include "mcp/custom_rules.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using namespace mcp::custom_rules;

// A text that does not parse is recorded as a failure with its error, and an empty RuleSet comes
// back, so the calling test runs on against no rules instead of reading a missing value.
RuleSet parse(std::string_view yaml) {
  auto set = parse_rule_set(yaml);
  EXPECT_TRUE(set.has_value()) << (set ? "" : set.error().one_line());
  return set.value_or(RuleSet{});
}

// Gives the baseline that the tests vary. Only these four fields are set, so a test must itself
// set whatever else a condition is to see, and the remaining fields keep RuleSubject's defaults.
RuleSubject subject(std::string name) {
  RuleSubject s;
  s.name = std::move(name);
  s.kind = "Function";
  s.file = "./src/api/handler.ts";
  s.line = 12;
  return s;
}

// Flattens each violation to "rule_id:symbol" in the order evaluate_rules returned it. Comparing
// the whole vector therefore checks the order as well as the matches: rule by rule as in the file,
// and within a rule subject by subject.
std::vector<std::string> hits(const RuleSet& set, const std::vector<RuleSubject>& subjects) {
  std::vector<std::string> names;
  for (const auto& v : evaluate_rules(set, subjects)) names.push_back(v.rule_id + ":" + v.symbol);
  return names;
}

// The result has two layers: the outer one tells whether loading failed, the inner one whether
// there was a file. A project without the file is a success with no rule set, not an error.
TEST(CustomRules, NoFileIsNoRules) {
  testing_support::TempDir dir;
  auto loaded = load_rule_set(dir.path());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->has_value());
}

TEST(CustomRules, LoadsFromTheProjectWithContextOnErrors) {
  testing_support::TempDir dir;
  // Besides the reserved prefix the rule carries `owner`, a key the tests treat as unknown, and
  // the load must succeed despite both.
  dir.write(".corvane/rules.yml",
            "version: 1\nrules:\n  - id: cvn:mine\n    level: error\n    message: m\n    owner: me\n    when: {}\n");
  auto loaded = load_rule_set(dir.path());
  ASSERT_TRUE(loaded.has_value() && loaded->has_value());
  EXPECT_EQ((*loaded)->rules.at(0).id, "cvn:mine") << "the reserved prefix only warns";

  // The message names only the step and the full path, while the cause, the bad `level` value, is
  // found in one_line. That is why the two are checked separately.
  dir.write(".corvane/rules.yml", "version: 1\nrules:\n  - id: a\n    level: fatal\n    message: m\n    when: {}\n");
  auto bad = load_rule_set(dir.path());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "parsing " + (dir.path() / ".corvane" / "rules.yml").string());
  EXPECT_NE(bad.error().one_line().find("unknown variant `fatal`"), std::string::npos) << bad.error().one_line();

  // The byte 0xff cannot occur in UTF-8, so this file fails as text before its YAML counts, and
  // the message starts with "reading " instead of "parsing ".
  dir.write(".corvane/rules.yml", "version: 1\nrules: []\n\xff\n");
  auto unreadable = load_rule_set(dir.path());
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_TRUE(unreadable.error().message().starts_with("reading ")) << unreadable.error().one_line();
}

TEST(CustomRules, ShapeErrorsFailTheWholeFile) {
  struct Case {
    const char* yaml;
    const char* fragment;
  } cases[] = {
      {"rules: []\n", "missing field `version`"},
      {"version: 1\n", "missing field `rules`"},
      {"version: 1\nrules:\n  - id: a\n    level: info\n    when: {}\n", "missing field `message`"},
      {"version: 1\nrules:\n  - id: a\n    level: info\n    message: m\n    when: {impact_direct: high}\n",
       "data did not match any variant of untagged enum CountThreshold"},
      {"version: 1\nrules:\n  - id: a\n    level: info\n    message: m\n    when: {has_callers: {max: 2}}\n",
       "data did not match any variant of untagged enum HasCallersPred"},
      {"version: 1\nrules:\n  - id: a\n    level: info\n    message: m\n    when: {impact_files: -1}\n",
       "data did not match any variant of untagged enum CountThreshold"},
  };
  for (const auto& c : cases) {
    // Only a fragment is looked for, which leaves the rest of the line free to change. The rule
    // has nothing else wrong in each case, so the fragment ties the failure to the one faulty or
    // absent key.
    auto set = parse_rule_set(c.yaml);
    ASSERT_FALSE(set.has_value()) << c.yaml;
    EXPECT_NE(set.error().one_line().find(c.fragment), std::string::npos) << set.error().one_line();
  }
}

TEST(CustomRules, ConditionsHoldAsDescribed) {
  RuleSet set = parse(R"yaml(version: 1
rules:
  - {id: kind, level: info, message: m, when: {kind: function}}
  - {id: no-callers, level: info, message: m, when: {has_callers: false}}
  - {id: three-callers, level: info, message: m, when: {has_callers: {min: 3}}}
  - {id: direct5, level: info, message: m, when: {impact_direct: 5}}
  - {id: direct-min5, level: info, message: m, when: {impact_direct: {min: 5}}}
  - {id: untested, level: info, message: m, when: {missing_tests: true}}
  - {id: tested, level: info, message: m, when: {missing_tests: false}}
  - {id: prefix, level: info, message: m, when: {symbol_matches: ^handle}}
  - {id: api, level: warning, message: m, when: {file_matches: "/api/", is_new: true, risk_tag: auth}}
)yaml");
  // The three subjects sit on either side of the limits. With impact_direct 5, this one meets both
  // `5` and `{min: 5}`, while the third, with 4, meets neither. Its zero callers satisfy
  // `has_callers: false`.
  RuleSubject a = subject("handleRequest");
  a.callers = 0;
  a.impact_direct = 5;
  // "onhandle" contains "handle" but does not start with it, so the anchored `^handle` must pass
  // it by. The upper-case kind still matches `function`, and three callers just reach `{min: 3}`.
  RuleSubject b = subject("onhandle");
  b.kind = "FUNCTION";
  b.callers = 3;
  b.has_tests = true;
  b.is_new = true;
  b.tags = {"db", "auth"};
  // Shares the "auth" tag and the /api/ file with the second subject but is not marked new, so its
  // absence from the `api` hits shows that all conditions of one `when` must hold together.
  RuleSubject c = subject("x");
  c.kind = "class";
  c.callers = 1;
  c.impact_direct = 4;
  c.tags = {"auth"};
  EXPECT_EQ(hits(set, {a, b, c}),
            (std::vector<std::string>{"kind:handleRequest", "kind:onhandle", "no-callers:handleRequest",
                                      "three-callers:onhandle", "direct5:handleRequest", "direct-min5:handleRequest",
                                      "untested:handleRequest", "untested:x", "tested:onhandle",
                                      "prefix:handleRequest", "api:onhandle"}));
  // Rules are evaluated in file order and `api` is the last one, so its violation is at the back.
  auto violations = evaluate_rules(set, {b});
  ASSERT_EQ(violations.back().rule_id, "api");
  EXPECT_EQ(violations.back(), (RuleViolation{"api", RuleLevel::Warning, "m", "onhandle", "./src/api/handler.ts", 12}));
  // The JSON leaves out the line, although the violation itself holds 12.
  EXPECT_EQ(records::to_compact(violations.back()),
            R"({"rule_id":"api","level":"warning","message":"m","symbol":"onhandle","file":"./src/api/handler.ts"})");
}

// Unlike a shape error, a bad pattern does not fail the file: the set parses and the two affected
// rules just never report. Lookahead counts as invalid here as much as the unclosed group does.
// The empty `when` matches every subject, which shows that the remaining rule still runs.
TEST(CustomRules, InvalidPatternDropsOnlyItsRule) {
  RuleSet set = parse(R"yaml(version: 1
rules:
  - {id: broken, level: error, message: m, when: {file_matches: "(unclosed"}}
  - {id: lookahead, level: error, message: m, when: {symbol_matches: "a(?=b)"}}
  - {id: all, level: info, message: everything, when: {}}
)yaml");
  EXPECT_EQ(hits(set, {subject("one"), subject("two")}), (std::vector<std::string>{"all:one", "all:two"}));
}

TEST(CustomRules, EmptyRuleListYieldsNothing) {
  EXPECT_TRUE(evaluate_rules(parse("version: 1\nrules: []\n"), {subject("a")}).empty());
}

}  // namespace
