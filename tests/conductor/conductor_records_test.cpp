// Conductor records: the lenient subtask reader, the exact pretty texts,
// the conflict report in declaration and in sorted order, the people's
// form of the gate report, and the error fallback that stays valid JSON.
#include "conductor/conductor_records.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "records/json_writer.h"

namespace {

using namespace conductor;

TEST(SubtaskRecord, OnlyTitleIsRequiredAndAllFourKeysAreWritten) {
  auto subtasks = read_subtasks(R"([{"title":"Add login form","extra":[1,{"a":null}]}])");
  ASSERT_TRUE(subtasks) << subtasks.error().message();
  ASSERT_EQ(subtasks->size(), 1u);
  EXPECT_EQ((*subtasks)[0], (Subtask{"Add login form", "", {}, {}}));
  EXPECT_EQ(subtasks_text(*subtasks), R"([
  {
    "title": "Add login form",
    "description": "",
    "files": [],
    "symbols": []
  }
])");
  auto short_array = read_subtasks(R"([["t","d"]])");
  ASSERT_TRUE(short_array) << short_array.error().message();
  EXPECT_EQ((*short_array)[0].description, "d");
}

TEST(SubtaskRecord, ReaderTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {R"([{"description":"x"}])", "missing field `title` at line 1 column 20"},
           {R"([{"title":"a","title":"b"}])", "duplicate field `title` at line 1 column 22"},
           {R"([[]])", "invalid length 0, expected struct Subtask with 4 elements at line 1 column 3"},
           {R"({"title":"a"})", "invalid type: map, expected a sequence at line 1 column 0"},
           {R"([{"title":"a","files":null}])", "invalid type: null, expected a sequence at line 1 column 26"},
       }) {
    auto read = read_subtasks(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message(), c.error) << c.text;
  }
}

TEST(SwarmPlanRecord, PrettyTextWithEmptyOverlaps) {
  SwarmPlan plan{"login", true, {{"swarm/login/1", "/tmp/wt1", {"Form", "", {"ui.ts"}, {"Form"}}, {}}}};
  EXPECT_EQ(swarm_plan_text(plan), R"({
  "feature": "login",
  "dry_run": true,
  "items": [
    {
      "branch": "swarm/login/1",
      "worktree": "/tmp/wt1",
      "subtask": {
        "title": "Form",
        "description": "",
        "files": [
          "ui.ts"
        ],
        "symbols": [
          "Form"
        ]
      },
      "overlaps": []
    }
  ]
})");
}

TEST(LocationSuggestionRecord, ScoreKeepsShortestFormAndNonFiniteIsNull) {
  std::vector<LocationSuggestion> list{{"login", "src/a.ts", -1, 0.25, "name match"},
                                       {"x", "b", 7, 1.0, "r"},
                                       {"y", "c", 8, std::numeric_limits<double>::quiet_NaN(), "r"}};
  EXPECT_EQ(records::to_compact(list),
            R"([{"symbol":"login","file":"src/a.ts","line":-1,"score":0.25,"reason":"name match"},)"
            R"({"symbol":"x","file":"b","line":7,"score":1.0,"reason":"r"},)"
            R"({"symbol":"y","file":"c","line":8,"score":null,"reason":"r"}])");
  EXPECT_EQ(location_suggestions_text({}), "[]");
}

SemanticConflict conflict() {
  return {"parse", ConflictKind::BrokenCaller, ConflictSeverity::Med, broken_caller_reason("parse", "head", "base", 3)};
}

TEST(ConflictRecords, DeclarationOrderInTextAndSortedOrderAsDaemonReply) {
  SemanticConflictReport report{"main", {conflict()}};
  EXPECT_EQ(conflict_report_json(report, false),
            R"({"base":"main","conflicts":[{"symbol":"parse","kind":"BrokenCaller","severity":"Med",)"
            R"("reason":"`parse` contract changed in `head`; `base` has 3 caller(s) of the prior form"}]})");
  WorktreeConflictReport worktree{"../wt2", "main", {conflict()}};
  EXPECT_EQ(records::write_dynamic(worktree_conflict_report_value(worktree), false),
            R"({"base":"main","conflicts":[{"kind":"BrokenCaller","reason":"`parse` contract changed in `head`; )"
            R"(`base` has 3 caller(s) of the prior form","severity":"Med","symbol":"parse"}],"other":"../wt2"})");
  EXPECT_EQ(records::write_dynamic(conflict_report_value(SemanticConflictReport{"b", {}}), false),
            R"({"base":"b","conflicts":[]})");
}

TEST(ConflictRecords, EmptyGateRunWritesAnEmptyList) {
  EXPECT_EQ(conflict_report_json(SemanticConflictReport{"abc", {}}, true),
            "{\n  \"base\": \"abc\",\n  \"conflicts\": []\n}");
  EXPECT_EQ(ci_report_json(SemanticConflictReport{"abc", {}}, true),
            "{\n  \"base\": \"abc\",\n  \"conflicts\": []\n}");
}

TEST(ConflictRecords, EnumerationTextsAndRanks) {
  EXPECT_EQ(records::to_compact(std::vector<ConflictSeverity>{ConflictSeverity::Low, ConflictSeverity::Med,
                                                              ConflictSeverity::High}),
            R"(["Low","Med","High"])");
  EXPECT_EQ(records::to_compact(std::vector<ConflictKind>{ConflictKind::DivergentContract, ConflictKind::BrokenCaller}),
            R"(["DivergentContract","BrokenCaller"])");
  EXPECT_TRUE(at_or_above(ConflictSeverity::High, ConflictSeverity::Med));
  EXPECT_TRUE(at_or_above(ConflictSeverity::Med, ConflictSeverity::Med));
  EXPECT_FALSE(at_or_above(ConflictSeverity::Low, ConflictSeverity::Med));
  EXPECT_EQ(divergent_contract_reason("a", "b", "f"), "both `a` and `b` changed the contract of `f` divergently");
}

TEST(ConflictRecords, PeoplesFormCutsTheBaseToEightBytes) {
  EXPECT_EQ(ci_report_json(SemanticConflictReport{"0123456789abcdef", {}}, false),
            "No semantic conflicts (base 01234567).");
  SemanticConflict high{"f", ConflictKind::DivergentContract, ConflictSeverity::High, "why"};
  EXPECT_EQ(ci_report_json(SemanticConflictReport{"main", {high, conflict()}}, false),
            "2 semantic conflict(s) vs base main:\n  [High] f \u2014 why\n  [Med] parse \u2014 " + conflict().reason +
                "\n");
  EXPECT_EQ(short_base("1234567\xc3\xa9"), "1234567\xc3\xa9");  // byte 8 is inside é
  EXPECT_EQ(short_base("12345678"), "12345678");
}

TEST(ConflictRecords, SerializeFallbackEscapesTheCause) {
  const std::string text = serialize_error_json("bad \"key\" \\ at\nline 2");
  EXPECT_EQ(text, R"({"error":"serialize: bad \"key\" \\ at\nline 2"})");
  auto back = records::parse_dynamic(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ((*back)["error"], "serialize: bad \"key\" \\ at\nline 2");
}

}  // namespace
