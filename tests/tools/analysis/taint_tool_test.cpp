// `code_taint`: the chosen candidate and the others named, the function's
// one-based line range, unsupported languages, unreadable files and the
// argument rules.
#include "tools/analysis/taint_tool.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "tools/analysis/analysis_graph.h"

namespace {

using analysis_testing::node;
using nlohmann::json;

// Rows 0..3 hold lookup; its sink sits on line 4 (row 3).
const char* kPython =
    "def lookup(request):\n"
    "    user_id = request.args.get(\"id\")\n"
    "    q = \"SELECT * FROM users WHERE id = \" + user_id\n"
    "    cursor.execute(q)\n";

class TaintTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("a/db.py", kPython);
    dir.write("b/db.py", kPython);
    dir.write("notes", "x");
    dir.write("calc.jl", "function lookup() end\n");
    graph.set_root(dir.path());
  }
  testing_support::TempDir dir;
  analysis_testing::AnalysisGraph graph{
      {node("b", "lookup", "FUNCTION", "./b/db.py", 0, 2), node("a", "lookup", "FUNCTION", "./a/db.py", 0, 3),
       node("jl", "jl_fn", "FUNCTION", "./calc.jl", 0, 0),
       node("plain", "plain", "FUNCTION", "./notes", 0, 0), node("gone", "gone", "FUNCTION", "./gone.py", 0, 1)},
      {}};
};

TEST_F(TaintTool, SmallestPathFirstAndOneBasedRange) {
  auto report = graph.call(handlers_analysis::handle_code_taint, json{{"symbol", "lookup"}});
  ASSERT_TRUE(report) << report.error();
  // a/ is chosen over b/; its rows 0..3 cover line 4, where the sink is.
  // The other function of the name is named as left out, not passed over
  // in silence.
  EXPECT_EQ(*report,
            "Taint of `lookup` in a/db.py:\n1 candidate taint path(s):\n"
            "  [sql] q (L3) \u2192 execute at L4 in lookup\n"
            "\n(Heuristic leads for review \u2014 not proof; verify each before acting.)\n"
            "\n1 other function named `lookup`, not analysed: b/db.py:1\n")
      << *report;
}

// `file` chooses the function among same-named ones; a hint no candidate's
// file matches says where the name is defined instead of analysing another.
TEST_F(TaintTool, AFileHintChoosesTheFunction) {
  auto chosen = graph.call(handlers_analysis::handle_code_taint, json{{"symbol", "lookup"}, {"file", "b/db.py"}});
  ASSERT_TRUE(chosen) << chosen.error();
  // b's rows 0..2 end above the sink: its own verdict, not a's.
  EXPECT_EQ(*chosen, "Taint of `lookup` in b/db.py:\nNo taint paths found (untrusted input reaching a dangerous sink).");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_taint, json{{"symbol", "lookup"}, {"file", "c/db.py"}}).error(),
            "Function 'lookup' not found in a file matching 'c/db.py'. It is defined in: a/db.py:1, b/db.py:1");
  // A hint both files match keeps the first and names the other.
  auto both = graph.call(handlers_analysis::handle_code_taint, json{{"symbol", "lookup"}, {"file", "db.py"}});
  ASSERT_TRUE(both) << both.error();
  EXPECT_TRUE(both->starts_with("Taint of `lookup` in a/db.py:")) << *both;
  EXPECT_TRUE(both->ends_with("1 other function named `lookup`, not analysed: b/db.py:1\n")) << *both;
}

TEST(TaintToolRange, SinkOneLineBelowTheLastRowIsOutside) {
  testing_support::TempDir dir;
  dir.write("db.py", kPython);
  // Rows 0..2 are lines 1..3: the sink on line 4 lies outside.
  analysis_testing::AnalysisGraph graph({node("f", "lookup", "FUNCTION", "db.py", 0, 2)}, {});
  graph.set_root(dir.path());
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_taint, json{{"symbol", "lookup"}}),
            "Taint of `lookup` in db.py:\nNo taint paths found (untrusted input reaching a dangerous sink).");
}

TEST_F(TaintTool, UnsupportedUnreadableAndArguments) {
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_taint, json{{"name", "jl_fn"}}),
            "taint analysis not supported for Julia ('calc.jl').");
  EXPECT_EQ(*graph.call(handlers_analysis::handle_code_taint, json{{"name", "plain"}}),
            "taint analysis not supported for Unknown ('notes').");
  auto gone = graph.call(handlers_analysis::handle_code_taint, json{{"symbol", "gone"}});
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().starts_with("read gone.py: ")) << gone.error();
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_taint, json{{"symbol", 3}, {"name", "lookup"}}).error(),
            "Missing 'symbol' argument");
  EXPECT_EQ(graph.call(handlers_analysis::handle_code_taint, json{{"symbol", "nope"}}).error(),
            "Function 'nope' not found.");
}

TEST(AnalysisDisplayPath, RootRelativeWithoutDotSlash) {
  EXPECT_EQ(handlers_analysis::analysis_display_path("/w/p", "./src/a.py"), "src/a.py");
  EXPECT_EQ(handlers_analysis::analysis_display_path("/w/p", "/w/p/src/a.py"), "src/a.py");
  EXPECT_EQ(handlers_analysis::analysis_display_path("/w/p", "/w/other/a.py"), "/w/other/a.py");
  EXPECT_EQ(handlers_analysis::analysis_display_path("/w/p", "/w/pp/a.py"), "/w/pp/a.py");
}

}  // namespace
