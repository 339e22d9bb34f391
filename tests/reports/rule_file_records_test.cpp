// The rules file: what reads as a rule set, the exact reader texts with
// their YAML positions, the loader's outcomes, and the violation's form.
#include "reports/rule_file_records.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

using reports::CountThreshold;

// A file that reads without fault yields a marker text, so an error case that unexpectedly passes
// fails as a plain mismatch instead of asking a successful result for its error.
std::string read_error(std::string_view yaml) {
  auto set = reports::read_rule_set(yaml);
  return set ? std::string("(read fine)") : set.error().message();
}

TEST(RuleSet, ReadsRulesInFileOrder) {
  // The extra key `owner` does not stop the file from loading. The second rule has an empty
  // `when`, which is allowed, whereas leaving the key out is an error.
  auto set = reports::read_rule_set(R"(version: 1
rules:
  - id: big-change
    level: error
    owner: someone
    when:
      symbol_matches: ^handle
      kind: function
      is_new: false
      has_callers: {min: 5}
      impact_direct: 3
      impact_files: {min: 2, max: 1}
      risk_tag: auth
    message: Needs review
  - {id: any, level: info, when: {}, message: m}
)");
  ASSERT_TRUE(set) << set.error().message();
  EXPECT_EQ(set->version, 1u);
  ASSERT_EQ(set->rules.size(), 2u);
  const auto& rule = set->rules[0];
  EXPECT_EQ(rule.id, "big-change");
  EXPECT_EQ(rule.level, reports::RuleLevel::Error);
  EXPECT_EQ(rule.when.symbol_matches, "^handle");
  // A condition set to false is different from one that is absent: `is_new` holds a value here,
  // while `missing_tests` holds none and so places no demand on a symbol.
  EXPECT_EQ(rule.when.is_new, false);
  EXPECT_FALSE(rule.when.missing_tests);
  ASSERT_TRUE(rule.when.has_callers);
  // The minimum is inclusive, so 5 callers meet it and 4 do not.
  EXPECT_TRUE(rule.when.has_callers->met_by(5));
  EXPECT_FALSE(rule.when.has_callers->met_by(4));
  EXPECT_EQ(rule.when.impact_direct, (CountThreshold{CountThreshold::Form::Bare, 3}));
  // Only `min` is kept from the map. The `max` of 1 sets no upper bound, which is why 7 still
  // meets the threshold.
  EXPECT_EQ(rule.when.impact_files, (CountThreshold{CountThreshold::Form::Detailed, 2}));
  EXPECT_TRUE(rule.when.impact_files->met_by(7));
  EXPECT_EQ(set->rules[1].when, reports::RuleWhen{});
}

TEST(RuleSet, DefaultsAndNullConditions) {
  // A file without the `rules` key is valid and simply holds no rules.
  auto only_version = reports::read_rule_set("version: 1\n");
  ASSERT_TRUE(only_version);
  EXPECT_TRUE(only_version->rules.empty());
  // Both YAML spellings of null leave a condition unset, so this rule equals one with an empty
  // `when`.
  auto nulls = reports::read_rule_set("rules:\n  - {id: a, level: info, when: {kind: ~, has_callers: null}, message: m}\n");
  ASSERT_TRUE(nulls) << nulls.error().message();
  EXPECT_EQ(nulls->rules[0].when, reports::RuleWhen{});
  // Equal thresholds whichever form they were written in.
  auto bare = reports::read_rule_set("rules: [{id: a, level: info, when: {impact_files: 2}, message: m}]\n");
  auto map = reports::read_rule_set("rules: [{id: a, level: info, when: {impact_files: {min: 2}}, message: m}]\n");
  ASSERT_TRUE(bare && map);
  EXPECT_EQ(*bare, *map);
  // `false` asks for no callers at all, so zero meets it and one does not.
  auto flag = reports::read_rule_set("rules: [{id: a, level: info, when: {has_callers: false}, message: m}]\n");
  ASSERT_TRUE(flag);
  EXPECT_TRUE(flag->rules[0].when.has_callers->met_by(0));
  EXPECT_FALSE(flag->rules[0].when.has_callers->met_by(1));
}

// GoogleTest finds `PrintTo` through the argument's type and uses it to name the failing case by
// its YAML instead of dumping raw bytes.
struct ErrorCase {
  std::string yaml;
  std::string expected;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.yaml; }
};

class RuleSetErrors : public ::testing::TestWithParam<ErrorCase> {};

// One faulty rule rejects the whole file, so each case expects a single message and no partial
// rule set.
TEST_P(RuleSetErrors, FailTheWholeFile) { EXPECT_EQ(read_error(GetParam().yaml), GetParam().expected); }

std::string rule_with(std::string_view when) {
  return "rules:\n  - id: r1\n    level: warning\n    when: " + std::string(when) + "\n    message: m\n";
}

// Positions point at the offending value, and for a missing field at the start of the rule's
// mapping. With `min` given twice the position is that of the second value, column 41. Level names
// are matched with their case, a quoted "5" is not a number, and a map without `min` is no
// threshold. 4294967296 is one more than the largest 32-bit unsigned value. Empty input has no
// position to report.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleSetErrors,
    ::testing::Values(
        ErrorCase{"rules: [{id: r1, level: warn, when: {}, message: m}]\n",
                  "unknown variant `warn`, expected one of `info`, `warning`, `error` at line 1 column 25"},
        ErrorCase{"rules: [{id: r1, level: Error, when: {}, message: m}]\n",
                  "unknown variant `Error`, expected one of `info`, `warning`, `error` at line 1 column 25"},
        ErrorCase{"rules:\n  - id: r1\n    level: info\n    message: m\n", "missing field `when` at line 2 column 5"},
        ErrorCase{rule_with("{impact_files: {max: 2}}"),
                  "data did not match any variant of untagged enum CountThreshold at line 4 column 26"},
        ErrorCase{rule_with("{impact_files: -1}"),
                  "data did not match any variant of untagged enum CountThreshold at line 4 column 26"},
        ErrorCase{rule_with("{impact_direct: \"5\"}"),
                  "data did not match any variant of untagged enum CountThreshold at line 4 column 27"},
        ErrorCase{rule_with("{impact_direct: {min: 1, min: 2}}"),
                  "data did not match any variant of untagged enum CountThreshold at line 4 column 41"},
        ErrorCase{rule_with("{has_callers: 3}"),
                  "data did not match any variant of untagged enum HasCallersPred at line 4 column 25"},
        ErrorCase{rule_with("[]"), "invalid type: sequence, expected struct RuleWhen at line 4 column 11"},
        ErrorCase{"rules:\n  - [r1, info, {}, m]\n", "invalid type: sequence, expected struct Rule at line 2 column 5"},
        ErrorCase{"rules: []\nrules: []\n", "duplicate field `rules` at line 2 column 8"},
        ErrorCase{"version: 4294967296\n", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
        ErrorCase{"", "EOF while parsing a value"}));

TEST(RuleFile, LoaderOutcomes) {
  testing_support::TempDir dir;
  // A missing file is a success that holds nothing, so the result is checked on two levels: the
  // outer one for an error, the inner one for a rule set.
  auto none = reports::load_rule_set(dir.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  auto path = reports::rules_file_path(dir.path());
  std::filesystem::create_directories(path);  // a folder in the file's place
  auto folder = reports::load_rule_set(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "reading " + path.string());
  // The folder has to go before the next write can put a file at the same path.
  std::filesystem::remove(path);

  // A file with nothing but comments fails just like an empty one. The outer message names the
  // path and the reader's own text is kept as the first cause.
  dir.write(".corvane/rules.yml", "# only comments\n");
  auto empty = reports::load_rule_set(dir.path());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "parsing " + path.string());
  EXPECT_EQ(empty.error().causes().at(0), "EOF while parsing a value");

  // An id beginning with `cvn:`, the prefix the report uses for its own parse-error violation,
  // still loads as an ordinary rule.
  dir.write(".corvane/rules.yml", "rules: [{id: \"cvn:mine\", level: error, when: {}, message: m}]\n");
  auto reserved = reports::load_rule_set(dir.path());
  ASSERT_TRUE(reserved && *reserved);
  EXPECT_EQ((*reserved)->rules.at(0).id, "cvn:mine");
}

TEST(RuleViolation, AllSixKeysWithTheLevelInLowerCase) {
  // The path is written as given, with its leading `./`, and the line is a number here, unlike in
  // breaking changes.
  reports::RuleViolation v{"r1", reports::RuleLevel::Warning, "m", "handle", "./src/a.py", 12};
  EXPECT_EQ(records::to_pretty(v), R"({
  "rule_id": "r1",
  "level": "warning",
  "message": "m",
  "symbol": "handle",
  "file": "./src/a.py",
  "line": 12
})");
}

}  // namespace
