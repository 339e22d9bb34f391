// `code_impact`: the dependents filter, the report's texts and grading,
// the one-based lines, and the handler over a real embedded store.
#include "tools/analysis/impact.h"

#include <gtest/gtest.h>

#include "tools/analysis/analysis_graph.h"

namespace {

using analysis_testing::edge;
using analysis_testing::node;
using backend::ImpactEntry;
using handlers_analysis::keep_impact_entry;
using nlohmann::json;
using parser::EdgeRelation;

ImpactEntry entry(std::string name, std::string risk, std::uint32_t score, float confidence = 0.7f) {
  ImpactEntry e;
  e.name = std::move(name);
  e.file_path = "src/other.ts";
  e.node_type = "FUNCTION";
  e.risk = std::move(risk);
  e.relation = "CALLS";
  e.start_line = 4;
  e.distance = 1;
  e.score = score;
  e.confidence = confidence;
  return e;
}

// Three rules meet here: entries in test files go, entries in the symbol's own file go, and
// inheritance or a type reached directly is exempt from the second rule but not from the first.
TEST(KeepImpactEntry, SameFileTestFilesAndInheritance) {
  // `label` is the entry's node type, `file` is where the entry lives and `definition` is the file
  // of the symbol being changed. An absent `relation` is a case of its own, different from CALLS.
  struct Case {
    const char* label;
    std::optional<std::string> relation;
    const char* file;
    const char* definition;
    bool kept;
  };
  // Own-file matching is by suffix, so lib/data.ts counts as a.ts. An empty path on either side
  // must not match, although an empty string is a suffix of everything. Test folders count with
  // either slash and as whole names: test, tests and __tests__ do, testing doesn't. The EXTENDS
  // row under __tests__ shows that inheritance doesn't rescue a test file.
  const std::vector<Case> cases = {
      {"CLASS", std::nullopt, "src/a.ts", "src/a.ts", true},      // a type reached directly
      {"CLASS", "CALLS", "src/a.ts", "src/a.ts", false},          // a class calling it is a neighbour
      {"FUNCTION", std::nullopt, "src/a.ts", "src/a.ts", false},
      {"FUNCTION", "EXTENDS", "src/a.ts", "src/a.ts", true},
      {"CLASS", "IMPLEMENTS", "src/a.ts", "a.ts", true},
      {"FUNCTION", "CALLS", "lib/data.ts", "a.ts", false},        // suffix, no separator check
      {"FUNCTION", "CALLS", "src/b.ts", "src/a.ts", true},
      {"FUNCTION", "CALLS", "src/b.ts", "", true},
      {"FUNCTION", "CALLS", "", "src/a.ts", true},
      {"FUNCTION", "CALLS", "src/__tests__/x.ts", "", false},
      {"FUNCTION", "CALLS", "lib/y.spec.js", "", false},
      {"FUNCTION", "CALLS", "src\\ui/tests\\b.ts", "", false},
      {"FUNCTION", "EXTENDS", "C:/w/__tests__\\b.ts", "", false},
      {"FUNCTION", "CALLS", "C:/w/test\\b.ts", "", false},
      {"FUNCTION", "CALLS", "src/testing/b.ts", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keep_impact_entry(c.label, c.relation, c.file, c.definition), c.kept)
        << c.label << " " << c.relation.value_or("-") << " " << c.file << " / " << c.definition;
}

TEST(ImpactConfidence, ShortestSinglePrecisionPercent) {
  // 0.7f is really about 0.69999999. Multiplied by 100 in single precision it rounds to exactly
  // 70; widened to double first, it would print a long tail of nines.
  EXPECT_EQ(handlers_analysis::confidence_percent(0.7f), "70");
  EXPECT_EQ(handlers_analysis::confidence_percent(0.315f), "31.5");
  // The store multiplies path confidences in single precision.
  EXPECT_EQ(handlers_analysis::confidence_percent(0.45f * 0.95f), "42.749996");
  // A whole number prints without a decimal point, as 70 does above.
  EXPECT_EQ(handlers_analysis::confidence_percent(1.0f), "100");
}

TEST(ImpactReport, WholeReportWithRolesAndOneBasedLines) {
  backend::ImpactResult result;
  result.name = "save";
  // Both endings go in the report's header, .ts and then .js, leaving src/store. The entries
  // further down keep their extension.
  result.file_path = "src/store.js.ts";
  result.node_type = "FUNCTION";
  result.start_line = 9;
  // The scores add up to the 95 points of the summary. 0.315f prints as 31.5%, so percentages
  // aren't rounded to whole numbers.
  std::vector<ImpactEntry> kept = {entry("handle", "HIGH", 70), entry("helper", "LOW", 25, 0.315f)};
  kept[0].framework_role = "Controller";
  // A role that is present but empty must print like an absent one; otherwise the line would carry
  // a bare pair of brackets.
  kept[1].framework_role = "";
  kept[1].distance = 2;
  // The summary names all four grades even at zero, while a section appears only for a grade that
  // has entries. One HIGH without a CRITICAL gives the MODERATE verdict.
  EXPECT_EQ(handlers_analysis::render_impact(result, kept, 3),
            "💥 IMPACT ANALYSIS\n──────────────────────────────────────────────────\n\n"
            "Target: save (FUNCTION)\n"
            "File: src/store : line 10\n"
            "Depth: 3 levels\n\n"
            "## Impact Summary\n\nTotal affected: 2\nTotal score: 95 pts\n\n"
            "🔴 CRITICAL: 0\n🟠 HIGH: 1\n🟡 MEDIUM: 0\n🟢 LOW: 1\n\n"
            "## Affected Code\n\n"
            "### 🟠 HIGH (1)\n"
            "  • handle (FUNCTION) [Controller] - src/other.ts:5 [dist=1, score=70, conf=70%]\n\n"
            "### 🟢 LOW (1)\n"
            "  • helper (FUNCTION) - src/other.ts:5 [dist=2, score=25, conf=31.5%]\n\n"
            "──────────────────────────────────────────────────\n"
            "⚠️  MODERATE RISK: Review affected services carefully.\n");
}

// Together with the report above, this covers the three verdicts and the text for an empty list,
// which takes the place of both summary and verdict.
TEST(ImpactReport, VerdictsGroupCapAndNoDependents) {
  backend::ImpactResult result;
  result.name = "nothing";
  const std::string empty = handlers_analysis::render_impact(result, {}, 3);
  EXPECT_NE(empty.find("Target: nothing ()\nFile:  : line 0\nDepth: 3 levels\n\n"
                       "✅ No downstream dependencies found.\nChanges to this symbol have minimal impact.\n"),
            std::string::npos);

  // The names run from h0 to h11. Ten are listed, up to h9, and the other two are only counted,
  // while the heading still gives the full 12. The space after each name in the searches below
  // makes them match a whole name.
  std::vector<ImpactEntry> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(entry("h" + std::to_string(i), "HIGH", 60));
  const std::string capped = handlers_analysis::render_impact(result, twelve, 3);
  EXPECT_NE(capped.find("  • h9 "), std::string::npos);
  EXPECT_EQ(capped.find("  • h10 "), std::string::npos);
  EXPECT_NE(capped.find("### 🟠 HIGH (12)\n"), std::string::npos);
  EXPECT_NE(capped.find("  ... and 2 more\n\n"), std::string::npos);

  // A single CRITICAL entry is enough for the strongest verdict, whatever the total score.
  const std::string critical = handlers_analysis::render_impact(result, {entry("c", "CRITICAL", 70)}, 3);
  EXPECT_NE(critical.find("🔴 CRITICAL: 1\n"), std::string::npos);
  EXPECT_TRUE(critical.ends_with("⚠️  HIGH RISK: Critical components affected. Test thoroughly!\n"));
  // MEDIUM doesn't raise the verdict: without a HIGH or CRITICAL entry the report ends on LOW
  // RISK.
  const std::string low = handlers_analysis::render_impact(result, {entry("m", "MEDIUM", 40)}, 3);
  EXPECT_TRUE(low.ends_with("✅ LOW RISK: Changes are relatively isolated.\n"));
}

TEST(ImpactSections, KnowledgeAndInsights) {
  // An empty list gives an empty string, heading included, so a section can be appended to a
  // report without a check.
  EXPECT_EQ(handlers_analysis::knowledge_section({}), "");
  EXPECT_EQ(handlers_analysis::insight_section({}), "");
  backend::KnowledgeRecord note;
  note.subject = "save";
  note.note = "writes through a temp file";
  EXPECT_EQ(handlers_analysis::knowledge_section({note}), "\n--- Knowledge ---\n[save] writes through a temp file\n");
  backend::InsightRecord insight;
  insight.subject = "save";
  insight.predicate = "calls";
  insight.object = "fsync";
  // 0.875 is held exactly in binary, so the expected 0.88 shows that the value is rounded to two
  // places; cutting it off would give 0.87.
  insight.confidence = 0.875;
  EXPECT_EQ(handlers_analysis::insight_section({insight}),
            "\n--- Smelted Insights ---\n(save) --[calls]--> (fsync)  conf=0.88\n");
}

// googletest builds the fixture anew for each test, so each one starts from its own store.
class ImpactOnStore : public ::testing::Test {
 protected:
  // An edge runs from the dependent to what it depends on, so all four others depend on save. Each
  // stands for one outcome of the filter: local is in the same file, Sub is too but inherits, api
  // is in another file and spec is in a test folder.
  analysis_testing::AnalysisGraph graph{
      {node("save", "save", "FUNCTION", "src/a.ts", 2, 8), node("local", "local", "FUNCTION", "src/a.ts", 10, 12),
       node("Sub", "Sub", "CLASS", "src/a.ts", 14, 20), node("api", "api", "FUNCTION", "src/api.ts", 0, 5),
       node("spec", "spec", "FUNCTION", "src/__tests__/a.ts", 0, 3)},
      {edge("local", "save"), edge("Sub", "save", EdgeRelation::Extends), edge("api", "save"),
       edge("spec", "save")}};
};

TEST_F(ImpactOnStore, FiltersOwnFileAndTestsButKeepsInheritance) {
  auto report = graph.call(handlers_analysis::handle_code_impact, json{{"name", "save"}});
  ASSERT_TRUE(report) << report.error();
  // The header drops .ts from the path, while the entries below keep it. The depth of 3 comes from
  // the default, as none is passed.
  EXPECT_NE(report->find("File: src/a : line 3\nDepth: 3 levels\n"), std::string::npos) << *report;
  EXPECT_NE(report->find("  • api (FUNCTION) - src/api.ts:1 "), std::string::npos) << *report;
  EXPECT_NE(report->find("  • Sub (CLASS) - src/a.ts:15 "), std::string::npos) << *report;
  // This searches the whole report and not just the list, so the note about omitted entries may
  // give counts but no names. A fixed text containing "local" or "spec" would fail here as well.
  EXPECT_EQ(report->find("local"), std::string::npos) << *report;
  EXPECT_EQ(report->find("spec"), std::string::npos) << *report;
  // Only api and Sub are left of the four dependents; the total is taken after the filter.
  EXPECT_NE(report->find("Total affected: 2\n"), std::string::npos) << *report;
}

// Callers in the symbol's own file and in tests are left out of the list,
// yet a changed signature breaks them too: the report says how many.
TEST_F(ImpactOnStore, SaysWhatTheFilterLeftOut) {
  auto report = graph.call(handlers_analysis::handle_code_impact, json{{"name", "save"}});
  ASSERT_TRUE(report) << report.error();
  // The two numbers are local and spec, the entries missing from the total of 2. They don't
  // influence the verdict, which is why the note has to follow it.
  EXPECT_NE(report->find("✅ LOW RISK: Changes are relatively isolated.\n\nNot counted above: 1 symbol in its own "
                         "file and 1 in test files that reach it. A change to its signature breaks them too; "
                         "code_callers lists the direct ones.\n"),
            std::string::npos)
      << *report;

  // Here both callers share the file of helper, so the filtered list is empty although the walk
  // found two. The note has to appear after the "no dependencies" text too. Its part on test files
  // is left out at zero, and the noun turns plural at 2.
  analysis_testing::AnalysisGraph own{{node("helper", "helper", "FUNCTION", "./app.py", 0, 2),
                                       node("a", "a", "FUNCTION", "./app.py", 3, 5),
                                       node("b", "b", "FUNCTION", "./app.py", 6, 8)},
                                      {edge("a", "helper"), edge("b", "helper")}};
  auto alone = own.call(handlers_analysis::handle_code_impact, json{{"name", "helper"}});
  ASSERT_TRUE(alone) << alone.error();
  EXPECT_NE(alone->find("✅ No downstream dependencies found.\nChanges to this symbol have minimal impact.\n\n"
                        "Not counted above: 2 symbols in its own file that reach it."),
            std::string::npos)
      << *alone;
  // With nothing left out there is no note at all, not one that counts zero.
  EXPECT_EQ(handlers_analysis::left_out_note(backend::ImpactResult{}), "");
}

TEST_F(ImpactOnStore, ArgumentsDepthAndUnknownNames) {
  // A missing name and one of the wrong type give the same error, so a number is not turned into
  // text and looked up.
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_impact, json::object()).error(), "Missing name");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_impact, json{{"name", 5}}).error(), "Missing name");
  // Only an absent depth is the default; a negative or ill-typed one is
  // refused rather than quietly read as 3.
  auto fallback = graph.call(handlers_analysis::handle_code_impact, json{{"name", "save"}});
  ASSERT_TRUE(fallback);
  EXPECT_NE(fallback->find("Depth: 3 levels\n"), std::string::npos) << *fallback;
  // One value for each way to be wrong: below zero, not whole, and a number written as a string.
  for (const json& depth : {json(-1), json(2.5), json("5")}) {
    auto refused = graph.call(handlers_analysis::handle_code_impact, json{{"name", "save"}, {"depth", depth}});
    ASSERT_FALSE(refused) << depth.dump();
    EXPECT_TRUE(refused.error().starts_with("Invalid 'depth' argument: expected ")) << refused.error();
  }
  // 4294967296 is 2^32, one more than 32 bits can hold. It has to be capped at 4294967295; plain
  // narrowing would wrap it to 0, and the walk would follow nothing.
  auto widest = graph.call(handlers_analysis::handle_code_impact, json{{"name", "save"}, {"depth", 4294967296ull}});
  ASSERT_TRUE(widest);
  EXPECT_NE(widest->find("Depth: 4294967295 levels\n"), std::string::npos) << *widest;
  auto none = graph.call(handlers_analysis::handle_code_impact, json{{"name", "save"}, {"depth", 0}});
  ASSERT_TRUE(none);
  // save has callers: a walk of no levels must not call it harmless.
  EXPECT_TRUE(none->ends_with("Depth: 0 levels\n\nDepth 0 follows no dependency: pass a depth of 1 or more to list "
                              "what depends on this symbol.\n"))
      << *none;
  // A name no node bears is said to be unknown, never "minimal impact".
  auto unknown = graph.call(handlers_analysis::handle_code_impact, json{{"name", "nope"}});
  // An unknown name is a failed result and not a report, so a caller can tell it apart from a
  // symbol that has no dependents.
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Symbol 'nope' not found. Use code_search to find similar names.");
}

// Two classes with a method `run` each: "Jobs.run" walks from that class's
// method alone, not from no node at all (Python stores a method under its
// own name, so the whole name matched nothing and the report said the
// symbol had no dependents).
TEST(ImpactOfAMember, OwnerAndMemberNameTheClassesMethod) {
  analysis_testing::AnalysisGraph graph{
      {node("jobs", "Jobs", "CLASS", "./jobs.py", 0, 4), node("jobs_run", "run", "METHOD", "./jobs.py", 1, 2),
       node("tasks", "Tasks", "CLASS", "./tasks.py", 0, 4), node("tasks_run", "run", "METHOD", "./tasks.py", 1, 2),
       node("start", "start", "FUNCTION", "./main.py", 0, 1), node("kick", "kick", "FUNCTION", "./main.py", 3, 4)},
      {edge("start", "jobs_run"), edge("kick", "tasks_run")}};
  auto report = graph.call(handlers_analysis::handle_code_impact, json{{"name", "Jobs.run"}});
  ASSERT_TRUE(report) << report.error();
  // The header gives the stored name, run, and not the Jobs.run that was asked for; the file tells
  // which of the two it is. Unlike .ts, the .py ending stays.
  EXPECT_NE(report->find("Target: run (METHOD)\nFile: ./jobs.py : line 2\n"), std::string::npos) << *report;
  EXPECT_NE(report->find("  • start (FUNCTION) - ./main.py:1 "), std::string::npos) << *report;
  EXPECT_EQ(report->find("kick"), std::string::npos) << *report;
  // A name some node bears as a whole keeps the walk from every node of it.
  auto plain = graph.call(handlers_analysis::handle_code_impact, json{{"name", "run"}});
  ASSERT_TRUE(plain);
  // start and kick are both counted, one for each class's method: a plain name covers all nodes
  // that bear it.
  EXPECT_NE(plain->find("Total affected: 2\n"), std::string::npos) << *plain;
}

// A C++ member defined out of its class is stored qualified: its bare
// name, as code_get and code_callers take it, walks from it.
TEST(ImpactOfAMember, ABareNameFindsTheMemberDefinedOutOfItsClass) {
  // No node is named plain parse; the only match is the member part of Date::parse. The lookup has
  // to go from a bare name to a qualified one, the reverse of the Jobs.run case.
  analysis_testing::AnalysisGraph graph{
      {node("parse", "Date::parse", "METHOD", "./src/date.cpp", 3, 9),
       node("load", "load", "FUNCTION", "./src/main.cpp", 0, 2)},
      {edge("load", "parse")}};
  auto report = graph.call(handlers_analysis::handle_code_impact, json{{"name", "parse"}});
  ASSERT_TRUE(report) << report.error();
  // The report names the symbol as it is stored, so the reader sees which class the bare name led
  // to.
  EXPECT_NE(report->find("Target: Date::parse (METHOD)\n"), std::string::npos) << *report;
  EXPECT_NE(report->find("  • load (FUNCTION) - ./src/main.cpp:1 "), std::string::npos) << *report;
}

}  // namespace
