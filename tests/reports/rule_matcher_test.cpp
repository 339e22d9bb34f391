// The rules matched against touched symbols: every condition, the RE2
// patterns (an invalid one skips only its rule), the order of the
// violations, and the parse-error violation of the report.
#include "reports/rule_matcher.h"

#include <gtest/gtest.h>

#include "reports/impact/risk_and_rules.h"
#include "support/temp_dir.h"

namespace {

using analyze::TouchedSymbol;

// This function returns a value, so it cannot use ASSERT, which needs a void function. After a
// failed read it reports the error and goes on with an empty rule set.
reports::RuleSet parse(std::string_view yaml) {
  auto set = reports::read_rule_set(yaml);
  EXPECT_TRUE(set.has_value()) << (set ? "" : set.error().one_line());
  return set.value_or(reports::RuleSet{});
}

// By default the symbol has no callers and no tests, is not new, and lies under `/api/`. The
// expected hits of the condition test depend on each of these.
TouchedSymbol symbol(std::string name) {
  TouchedSymbol s;
  s.name = std::move(name);
  s.kind = "FUNCTION";
  s.file = "src/api/handler.ts";
  s.line = 12;
  s.status = "modified";
  return s;
}

// Pairs of rule and symbol keep the order in which the matcher returned them, so a comparison
// checks the sorting as well as the hits.
std::vector<std::string> hits(const reports::RuleSet& set, const std::vector<TouchedSymbol>& touched) {
  std::vector<std::string> names;
  for (const auto& v : custom_rules::match_rules(set, analyze::rule_facts(touched)))
    names.push_back(v.rule_id + ":" + v.symbol);
  return names;
}

// Three rules must stay silent: `func` is not the whole kind, `^auth` does not match inside
// "reauthorize", and the tag `Hot-Path` differs in case. The kind itself is compared without
// regard to case. In the last rule both conditions must hold, so the modified symbol fails
// although its path matches.
TEST(RuleMatcher, ConditionsHoldAsDescribed) {
  auto set = parse(R"yaml(rules:
  - {id: a-kind, level: info, message: m, when: {kind: function}}
  - {id: b-func, level: info, message: m, when: {kind: func}}
  - {id: c-no-callers, level: info, message: m, when: {has_callers: false}}
  - {id: d-callers, level: info, message: m, when: {has_callers: true}}
  - {id: e-three, level: info, message: m, when: {has_callers: {min: 3}}}
  - {id: f-direct5, level: info, message: m, when: {impact_direct: 5}}
  - {id: g-direct-min5, level: info, message: m, when: {impact_direct: {min: 5, max: 6}}}
  - {id: h-untested, level: info, message: m, when: {missing_tests: true}}
  - {id: i-tested, level: info, message: m, when: {missing_tests: false}}
  - {id: j-auth, level: info, message: m, when: {symbol_matches: auth}}
  - {id: k-anchored, level: info, message: m, when: {symbol_matches: ^auth}}
  - {id: l-shape, level: info, message: m, when: {signature_changed: true}}
  - {id: m-hot, level: info, message: m, when: {risk_tag: hot-path}}
  - {id: n-Hot, level: info, message: m, when: {risk_tag: Hot-Path}}
  - {id: o-new-api, level: info, message: m, when: {file_matches: /api/, is_new: true}}
)yaml");
  TouchedSymbol a = symbol("reauthorize");
  // Seven direct callers satisfy the bare 5, which acts as a minimum, and also the map with a
  // `max` of 6. The caller count is a separate field that stays 0, so the rule for no callers hits
  // this symbol too.
  a.impact.direct = 7;
  TouchedSymbol b = symbol("Shape");
  b.kind = "STRUCT";
  // Exactly three callers meet the minimum of 3, the edge of the range.
  b.caller_count = 3;
  b.has_tests = true;
  b.status = "added";
  b.risk_tags = {"hot-path", "type-shape-change"};
  EXPECT_EQ(hits(set, {a, b}), (std::vector<std::string>{"a-kind:reauthorize", "c-no-callers:reauthorize",
                                                          "d-callers:Shape", "e-three:Shape", "f-direct5:reauthorize",
                                                          "g-direct-min5:reauthorize", "h-untested:reauthorize",
                                                          "i-tested:Shape", "j-auth:reauthorize", "l-shape:Shape",
                                                          "m-hot:Shape", "o-new-api:Shape"}));
}

TEST(RuleMatcher, InvalidPatternsSkipOnlyTheirRule) {
  // Both patterns load without complaint and fail only when they are compiled for matching: the
  // first has an open group, and RE2 does not support lookahead. The last rule has no conditions
  // and therefore matches every symbol, but it needs one to match: an empty list gives no
  // violation.
  auto set = parse(R"yaml(rules:
  - {id: broken, level: error, message: m, when: {symbol_matches: "("}}
  - {id: lookahead, level: error, message: m, when: {file_matches: "a(?=b)"}}
  - {id: all, level: info, message: everything, when: {}}
)yaml");
  EXPECT_EQ(hits(set, {symbol("one"), symbol("two")}), (std::vector<std::string>{"all:one", "all:two"}));
  EXPECT_TRUE(hits(set, {}).empty());
}

TEST(RuleMatcher, SortedByLevelThenRuleThenFileThenLine) {
  auto set = parse(R"yaml(rules:
  - {id: z-info, level: info, message: i, when: {}}
  - {id: b-warn, level: warning, message: w, when: {}}
  - {id: a-warn, level: warning, message: w, when: {kind: function}}
  - {id: e, level: error, message: e, when: {symbol_matches: "^x"}}
)yaml");
  TouchedSymbol x = symbol("x");
  x.file = "b.ts";
  x.line = 9;
  TouchedSymbol y = symbol("xy");
  y.file = "b.ts";
  y.line = 2;
  TouchedSymbol z = symbol("q");
  z.file = "a.ts";
  // The class kind keeps `q` out of `a-warn`, and `^x` does not match it either. That leaves two
  // hits each for `e` and `a-warn` and three each for the other rules, ten in all.
  z.kind = "CLASS";
  auto violations = custom_rules::match_rules(set, analyze::rule_facts({x, y, z}));
  std::vector<std::string> order;
  for (const auto& v : violations) order.push_back(v.rule_id + "@" + v.file + ":" + std::to_string(v.line));
  EXPECT_EQ(order, (std::vector<std::string>{"e@b.ts:2", "e@b.ts:9", "a-warn@b.ts:2", "a-warn@b.ts:9", "b-warn@a.ts:12",
                                             "b-warn@b.ts:2", "b-warn@b.ts:9", "z-info@a.ts:12", "z-info@b.ts:2",
                                             "z-info@b.ts:9"}));
  // The whole record is compared here, which shows that the message comes from the rule while
  // symbol, file and line come from the touched symbol.
  EXPECT_EQ(violations.front(), (reports::RuleViolation{"e", reports::RuleLevel::Error, "e", "xy", "b.ts", 2}));
}

TEST(ReportRules, FileFaultsBecomeOneWarning) {
  testing_support::TempDir dir;
  // Without a rules file the check is silent, so a project that has none sees no warning.
  EXPECT_TRUE(analyze::check_custom_rules(dir.path(), {symbol("a")}).empty());
  const auto path = reports::rules_file_path(dir.path());
  // The first file has one faulty rule beside a sound one, and the sound rule must not produce a
  // violation of its own. The others cover a wrong level, two wrong condition types, broken YAML
  // and an empty file.
  struct Case {
    const char* yaml;
    const char* verb;
  } cases[] = {
      {"rules: [{id: a, level: info, when: {}}, {id: b, level: info, when: {}, message: m}]\n", "parsing "},
      {"rules: [{id: a, level: Error, when: {}, message: m}]\n", "parsing "},
      {"rules: [{id: a, level: info, when: {impact_direct: \"5\"}, message: m}]\n", "parsing "},
      {"rules: [{id: a, level: info, when: {has_callers: 3}, message: m}]\n", "parsing "},
      {"rules: [\n", "parsing "},
      {"", "parsing "},
  };
  for (const auto& c : cases) {
    dir.write(".corvane/rules.yml", c.yaml);
    auto violations = analyze::check_custom_rules(dir.path(), {symbol("a")});
    ASSERT_EQ(violations.size(), 1u) << c.yaml;
    EXPECT_EQ(violations[0], (reports::RuleViolation{"cvn:rules-parse-error", reports::RuleLevel::Warning,
                                                     ".corvane/rules.yml could not be parsed: " + std::string(c.verb) +
                                                         path.string(),
                                                     "", ".corvane/rules.yml", 0}))
        << c.yaml;
  }
  // Another version number without rules is accepted and gives neither a warning nor a violation.
  dir.write(".corvane/rules.yml", "version: 2\n");
  EXPECT_TRUE(analyze::check_custom_rules(dir.path(), {symbol("a")}).empty());
}

}  // namespace
