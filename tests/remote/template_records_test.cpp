// Architecture templates: the defaults of a sparse template, the refusals
// of the parsed-value reader (no positions), and the sorted written forms
// of violations and plans.
#include "remote/template_records.h"

#include <gtest/gtest.h>

#include "records/json_writer.h"

namespace {

using remote::read_template_spec;
using nlohmann::json;

TEST(TemplateSpec, SparseTemplatesTakeTheirDefaults) {
  // An empty object is a whole template, because no top-level field is required.
  auto empty = read_template_spec(json::parse("{}"));
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_EQ(empty->slug, "");
  EXPECT_TRUE(empty->roles.empty() && empty->edges.empty() && empty->rules.empty() && empty->plans.empty());

  // Covers three ways of leaving something out: an absent key, a null path_matches, and the short
  // array form. In ["ui","api"] the values fill the fields in order, from and then to, and the
  // missing tail takes the defaults for kind and min.
  auto spec = read_template_spec(json::parse(
      R"({"slug":"layers","roles":[{"id":"api"},{"id":"ui","match":{"path_starts_with":["web/"],"path_matches":null}}],)"
      R"("edges":[{"from":"api","to":"db"},["ui","api"],{"from":"a","to":"b","kind":"IMPORTS","min":0}],)"
      R"("rules":[{"id":"r1","violation":{"edge":{"from":"ui","to":"db"}}}],)"
      R"("plans":[{"id":"p1","steps":[{"tool":"code_search"},3]}]})"));
  ASSERT_TRUE(spec) << spec.error().message();
  ASSERT_EQ(spec->roles.size(), 2u);
  EXPECT_EQ(spec->roles[0].label, "");
  EXPECT_EQ(spec->roles[0].match, remote::MatchClause{});
  EXPECT_EQ(spec->roles[1].match.path_starts_with, std::vector<std::string>{"web/"});
  EXPECT_FALSE(spec->roles[1].match.path_matches);
  ASSERT_EQ(spec->edges.size(), 3u);
  EXPECT_EQ(spec->edges[0].kind, "CALLS");
  EXPECT_EQ(spec->edges[0].min, 1u);
  EXPECT_EQ(spec->edges[1].from, "ui");
  EXPECT_EQ(spec->edges[1].kind, "CALLS");
  // A written 0 must survive as 0 and not turn into the default of 1, since it means that no edge
  // is required.
  EXPECT_EQ(spec->edges[2].min, 0u);
  ASSERT_EQ(spec->rules.size(), 1u);
  EXPECT_EQ(spec->rules[0].severity, "medium");
  EXPECT_EQ(spec->rules[0].message, "");
  // A rule's kind stays absent where an expected edge's kind becomes CALLS, because absence in a
  // rule means every kind.
  EXPECT_FALSE(spec->rules[0].violation.edge.kind);
  ASSERT_EQ(spec->plans.size(), 1u);
  // Steps are kept as raw values, so the bare 3 passes through beside the object.
  EXPECT_EQ(records::write_dynamic(remote::plan_value(spec->plans[0]), false),
            R"({"id":"p1","steps":[{"tool":"code_search"},3],"title":"","when":""})");
}

struct RefusedCase {
  std::string spec;
  std::string expected;
  // Found by GoogleTest through argument-dependent lookup, so a failing case shows its template
  // text instead of the bytes of the struct.
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.spec; }
};

class RefusedTemplates : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTemplates, GiveTheReaderTextWithoutPosition) {
  // Each case must be well-formed JSON: a syntax error would throw in the parser before the reader
  // is reached.
  auto spec = read_template_spec(json::parse(GetParam().spec));
  ASSERT_FALSE(spec);
  EXPECT_EQ(spec.error().message(), GetParam().expected);
}

// The number cases sit on the edges of an unsigned 32-bit value: 4294967296 is one above the
// largest, and -1 and 1.5 fail by sign and by type. Arrays are refused when too short for a
// required field or too long. ["r1","high"] stops before violation, which has no default, while a
// fifth value is one more than an edge has fields. A null path_starts_with is refused although a
// null path_matches is accepted. Messages are compared whole, so any rewording in the reader shows
// up here.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTemplates,
    ::testing::Values(
        RefusedCase{R"("layers")", "invalid type: string \"layers\", expected struct TemplateSpec"},
        RefusedCase{R"(null)", "invalid type: null, expected struct TemplateSpec"},
        RefusedCase{R"({"edges":[{"from":"api","to":"db","min":4294967296}]})",
                    "invalid value: integer `4294967296`, expected u32"},
        RefusedCase{R"({"edges":[{"from":"api","to":"db","min":-1}]})", "invalid value: integer `-1`, expected u32"},
        RefusedCase{R"({"edges":[{"from":"api","to":"db","min":1.5}]})",
                    "invalid type: floating point `1.5`, expected u32"},
        RefusedCase{R"({"edges":[{"from":"api"}]})", "missing field `to`"},
        RefusedCase{R"({"edges":[{"to":"db"}]})", "missing field `from`"},
        RefusedCase{R"({"roles":[{"label":"x"}]})", "missing field `id`"},
        RefusedCase{R"({"rules":[{"id":"r1"}]})", "missing field `violation`"},
        RefusedCase{R"({"rules":[{"id":"r1","violation":{}}]})", "missing field `edge`"},
        RefusedCase{R"({"rules":[["r1","high"]]})", "invalid length 2, expected struct RuleDef with 4 elements"},
        RefusedCase{R"({"rules":[{"id":"r","violation":[]}]})",
                    "invalid length 0, expected struct ViolationClause with 1 element"},
        RefusedCase{R"({"roles":[{"id":"a","match":{"path_starts_with":null}}]})",
                    "invalid type: null, expected a sequence"},
        RefusedCase{R"({"roles":[{"id":"a","match":{"path_starts_with":["a",1]}}]})",
                    "invalid type: integer `1`, expected a string"},
        RefusedCase{R"({"roles":"api"})", "invalid type: string \"api\", expected a sequence"},
        RefusedCase{R"({"roles":[7]})", "invalid type: integer `7`, expected struct RoleDef"},
        RefusedCase{R"({"plans":[{"id":"p","steps":{}}]})", "invalid type: map, expected a sequence"},
        RefusedCase{R"({"edges":[["a","b","CALLS",1,"extra"]]})", "invalid length 5, expected fewer elements in array"},
        RefusedCase{R"(["s","v",[],[],[],[],[]])", "invalid length 7, expected fewer elements in array"}));

TEST(TemplateViolation, WrittenSortedAndWithoutAbsentNodes) {
  // Two edges wanted and one found. The message and the rule id are both built from the
  // expectation, and since no single edge is to blame, from_node and to_node are left out of the
  // written form instead of being null.
  remote::EdgeExpectation expected{"api", "db", "CALLS", 2};
  EXPECT_EQ(records::write_dynamic(remote::violation_value(remote::missing_edge_violation(expected, 1)), false),
            R"({"edge_kind":"CALLS","from_role":"api","kind":"missing_edge",)"
            R"("message":"Expected at least 2 CALLS edge(s) from 'api' to 'db'; found 1.",)"
            R"("rule_id":"missing-edge:api->db:CALLS","severity":"medium","to_role":"db"})");
  // The rule has no kind and an empty message, so the sentence is made from the kind of the edge
  // found, IMPORTS, and the two roles of the rule.
  remote::RuleDef rule{"r1", "high", {{"ui", "db", std::nullopt}}, ""};
  auto forbidden = remote::forbidden_edge_violation(rule, "IMPORTS", "ui_node", "db_node");
  EXPECT_EQ(records::write_dynamic(remote::violation_list_value({forbidden}), false),
            R"([{"edge_kind":"IMPORTS","from_node":"ui_node","from_role":"ui","kind":"forbidden_edge",)"
            R"("message":"Forbidden IMPORTS edge from 'ui' to 'db'.","rule_id":"r1","severity":"high",)"
            R"("to_node":"db_node","to_role":"db"}])");
  // A message of the rule's own replaces the built sentence completely; neither kind nor roles are
  // added to it. The node ids may be absent here too.
  rule.message = "UI must not reach the database";
  EXPECT_EQ(remote::forbidden_edge_violation(rule, "CALLS", std::nullopt, std::nullopt).message,
            "UI must not reach the database");
}

}  // namespace
