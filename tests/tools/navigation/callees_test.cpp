// `code_callees`: built-in hiding, same-file-first order, the four line
// forms and the three answer forms.
#include "tools/navigation/callees.h"

#include <gtest/gtest.h>

#include "tools/navigation/callers_callees_project.h"
#include "tools/navigation/js_builtins.h"

namespace {

using backend::CallSite;

// Names are matched whole and case-sensitively. A dotted name counts by the part before its dot,
// so a member need not be known for itself.
TEST(CodeCallees, BuiltinTable) {
  // Bare globals and member calls on them both pass: "Math" and "Math.max" get the same verdict.
  for (const char* name : {"Promise", "fetch", "crypto", "Math", "Math.max", "console.log", "URLSearchParams.get",
                           "process.exit", "globalThis"})
    EXPECT_TRUE(handlers_core::is_js_builtin(name)) << name;
  // Sharing leading letters is not enough: "fetcher", "consolelog" and "MathUtil" stay project
  // names, and so do "json.parse" and "Console.log", whose case differs. The empty name is no
  // built-in either.
  for (const char* name : {"json.parse", "Console.log", "fetcher", "consolelog", "", "MathUtil"})
    EXPECT_FALSE(handlers_core::is_js_builtin(name)) << name;
}

TEST(CodeCallees, LayoutWithHiddenBuiltinAndOrder) {
  // Stored rows are zero-based: load_file starting at row 4 is shown as line 5.
  const std::vector<CallSite> sites = {
      {"validate", "src/check.ts", 2, 0},
      {"console.log", "", 0, 14},
      {"load_file", "src/config.ts", 4, 12},
  };
  // The definition's path starts with "./" and load_file's does not, yet the two must compare as
  // one file, or load_file would lose its place before validate.
  EXPECT_EQ(handlers_core::render_callees("parse_config", sites, "./src/config.ts", false),
            "Functions called by 'parse_config':\n"
            "- load_file (src/config.ts:5 ← called at :12)\n"
            "- validate (src/check.ts:3)\n"
            "(1 external call hidden; use include_external=true to show)");
}

TEST(CodeCallees, ExternalCallsShownLastWhenAsked) {
  // Two calls share the name fetch and differ only in having a file, which is what decides between
  // listing and hiding them. helper comes before fetch here and in both answers, so sites outside
  // the definition's file keep their given order.
  const std::vector<CallSite> sites = {
      {"console.log", "", 0, 3}, {"fetch", "", 0, 0}, {"helper", "src/b.ts", 9, 4}, {"fetch", "src/net.ts", 1, 7}};
  // With nothing hidden the closing count goes too. A call with neither file nor line shrinks to
  // its bare name.
  EXPECT_EQ(handlers_core::render_callees("f", sites, "src/a.ts", true),
            "Functions called by 'f':\n"
            "- helper (src/b.ts:10 ← called at :4)\n"
            "- fetch (src/net.ts:2 ← called at :7)\n"
            "- console.log (called at :3)\n"
            "- fetch");
  // A fetch with a project file is never hidden.
  EXPECT_EQ(handlers_core::render_callees("f", sites, "src/a.ts", false),
            "Functions called by 'f':\n"
            "- helper (src/b.ts:10 ← called at :4)\n"
            "- fetch (src/net.ts:2 ← called at :7)\n"
            "(2 external calls hidden; use include_external=true to show)");
}

// An empty list has two meanings, worded apart: calls exist but all are hidden, or no call is
// known at all. Only the first offers include_external, with "call" or "calls" following the
// count.
TEST(CodeCallees, AnswersWithoutLines) {
  EXPECT_EQ(handlers_core::render_callees("f", {{"JSON.parse", "", 0, 2}}, "a.ts", false),
            "'f' has no internal callees (1 external call hidden; use include_external=true to show)");
  EXPECT_EQ(handlers_core::render_callees("f", {{"JSON.parse", "", 0, 2}, {"Math", "", 0, 0}}, "", false),
            "'f' has no internal callees (2 external calls hidden; use include_external=true to show)");
  EXPECT_EQ(handlers_core::render_callees("f", {}, "", false), "'f' doesn't call any tracked functions");
}

// Answers are compared whole, so the line numbers hang on the exact text of call_graph_files: a
// line added at the top of config.ts would turn load_file's ":7 ← called at :2" into ":8 ← called
// at :3".
TEST(CodeCallees, OnTheIndexedProjectWithFileHints) {
  // Its constructor links calls across files; parse_config's call to validate in check.ts depends
  // on that step.
  nav_testing::CallGraphProject project;
  struct Case {
    nlohmann::json arguments;
    std::string expected;
  };
  const std::string python_main = "Functions called by 'main':\n"
                                  "- helper (./tools/run.py:5 ← called at :2)\n"
                                  "- other (./tools/run.py:8 ← called at :3)";
  // Merged answers reuse this text as their start and spell out the Python lines after it, since
  // appending python_main would repeat the header.
  const std::string typescript_main = "Functions called by 'main':\n"
                                      "- parse_config (./src/config.ts:1 ← called at :6)";
  // File hints are normalised before matching: a backslash works as a slash, and repeated "./" at
  // the front is dropped. include_external also comes as the text "true" once; helper calls
  // nothing, so that case shows only that the text is accepted.
  const Case cases[] = {
      // Same file first: load_file (config.ts) before validate (check.ts),
      // and the recursive call listed like any other.
      {{{"name", "parse_config"}},
       "Functions called by 'parse_config':\n"
       "- load_file (./src/config.ts:7 ← called at :2)\n"
       "- parse_config (./src/config.ts:1 ← called at :4)\n"
       "- validate (./src/check.ts:1 ← called at :3)"},
      // Both definitions of main merge without a hint, and the answer says so.
      {{{"name", "main"}},
       "Note: 2 definitions are named main (./src/check.ts:5, ./tools/run.py:1); the callees below are of any of "
       "them. Pass `file`, or `Owner.name` for a method, to list one's.\n\n" +
           typescript_main + "\n- helper (./tools/run.py:5 ← called at :2)\n- other (./tools/run.py:8 ← called at :3)"},
      {{{"name", "main"}, {"file", "tools\\run.py"}}, python_main},
      {{{"name", "main"}, {"file", "././src/check.ts"}}, typescript_main},
      // A hint both files match joins them too.
      {{{"name", "main"}, {"file", "./"}},
       "Note: 2 definitions are named main in files matching `file` './' (./src/check.ts:5, ./tools/run.py:1); the "
       "callees below are of any of them. Pass a narrower `file`, or `Owner.name` for a method, to list one's.\n\n" +
           typescript_main + "\n- helper (./tools/run.py:5 ← called at :2)\n- other (./tools/run.py:8 ← called at :3)"},
      // A hint that names no definition's file is left out, and said so:
      // filtering by it said "main" calls nothing.
      {{{"name", "main"}, {"file", "lib/"}},
       "Note: `file` 'lib/' matches no indexed file ('main' is defined in ./src/check.ts, ./tools/run.py), so it was "
       "not applied: the list below is of every 'main' the graph holds.\n\n" +
           typescript_main + "\n- helper (./tools/run.py:5 ← called at :2)\n- other (./tools/run.py:8 ← called at :3)"},
      {{{"name", "validate"}, {"file", "config.ts"}},
       "Note: no file matching `file` 'config.ts' defines 'validate' ('validate' is defined in ./src/check.ts), so it "
       "was not applied: nothing was found for any 'validate' either.\n\n'validate' doesn't call any tracked "
       "functions"},
      {{{"name", "helper"}, {"include_external", "true"}}, "'helper' doesn't call any tracked functions"},
      {{{"name", "load_file"}}, "Functions called by 'load_file':\n- parse_config (./src/config.ts:1 ← called at :8)"},
      // A misspelt name is no function that calls nothing.
      {{{"name", "Parse_config"}},
       "'Parse_config' doesn't call any tracked functions"
       "\n(no symbol named 'Parse_config' is in the graph: find the exact name with code_search(query=\"Parse_config\"))"},
      {{{"name", "Parse_config"}, {"file", "src/"}},
       "'Parse_config' doesn't call any tracked functions\n(no definition of 'Parse_config' is in a file matching "
       "'src/': find where it is defined with code_search(query=\"Parse_config\"))"},
  };
  for (const Case& c : cases) {
    auto result = handlers_core::handle_code_callees(project.state(), c.arguments);
    // Stops the test on an error, since the next line dereferences the result; a mere mismatch
    // there lets the remaining cases run and prints the arguments to tell them apart.
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
  // A null name is treated as an absent one.
  auto missing = handlers_core::handle_code_callees(project.state(), {{"name", nullptr}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Missing 'name' argument");
}

// The arguments are valid, so the failure can come only from the state, which was given no
// backend. Just a non-empty text is required, leaving its wording free to change.
TEST(CodeCallees, NoBackendIsAnErrorText) {
  mcp::McpServerState state;
  auto result = handlers_core::handle_code_callees(state, {{"name", "f"}});
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().empty());
}

}  // namespace
