// `code_callers`: the caller filter (self, same file, test files), the line
// forms and the three answer forms.
#include "tools/navigation/callers.h"

#include <gtest/gtest.h>

#include "parse/code_records.h"
#include "backend/graph_generation.h"
#include "backend/owed_call_links.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/callers_being_linked.h"
#include "tools/navigation/callees.h"
#include "tools/navigation/callers_callees_project.h"
#include "tools/navigation/list_filters.h"

namespace {

using backend::CallSite;

TEST(CodeCallers, CallerFilter) {
  struct Case {
    const char* caller;
    const char* file;
    const char* definition;
    bool kept;
  };
  const Case cases[] = {
      {"f", "src/f.ts", "src/f.ts", false},               // itself (recursion)
      {"f", "", "src/f.ts", false},                       // itself, where no file tells it apart
      {"f", "src/app.ts", "src/f.ts", true},              // a namesake in another file (a wrapper)
      {"g", "src/f.ts", "src/f.ts", false},               // same file
      {"g", "./src/f.ts", "src/f.ts", false},             // same file, either path a suffix of the other
      {"g", "src/__tests__/f.spec.ts", "src/f.ts", false}, // test file
      {"g", "src/app.test.jsx", "src/f.ts", false},
      {"g", "pkg/tests/run.py", "src/f.ts", false},
      {"g", "src/app.TEST.ts", "src/f.ts", true},         // suffixes compare case-sensitively
      {"g", "src/app.ts", "src/f.ts", true},
      {"g", "", "src/f.ts", true},                        // no file: kept unless it is the symbol itself
      {"g", "src/f.ts", "", true},                        // no definition file: nothing is same-file
  };
  for (const Case& c : cases) {
    std::uint64_t dropped = 0;
    EXPECT_EQ(handlers_core::keep_caller(c.caller, c.file, "f", c.definition, dropped), c.kept) << c.file;
    EXPECT_EQ(dropped, c.kept ? 0u : 1u);
  }
}

TEST(CodeCallers, LayoutWithOmittedNote) {
  const std::vector<CallSite> sites = {
      {"main", "src/main.ts", 0, 7},  {"run", "src/config.ts", 3, 9},  {"parse", "src/config.ts", 2, 4},
      {"helper", "", 0, 2},           {"load", "lib/load.ts", 11, 0},
  };
  EXPECT_EQ(handlers_core::render_callers("parse", sites, "src/config.ts"),
            "Functions that call 'parse':\n"
            "- main (src/main.ts:1 → calls at :7)\n"
            "- helper\n"
            "- load (lib/load.ts:12)\n"
            "(2 self/same-file callers omitted)");
}

// Haskell, Swift, Dart, Scala and Zig code gives the graph no calls: an
// empty list there must not read as "unused" or "calls nothing".
TEST(CodeCallers, EmptyListsOfALanguageWithoutCallSitesSaySo) {
  const struct {
    const char* file;
    bool noted;
  } cases[] = {{"./XMonad/Operations.hs", true}, {"./Sources/App.swift", true}, {"./lib/main.dart", true},
               {"./src/Parser.scala", true},     {"./src/main.zig", true},      {"./lib/app.ex", false},
               {"./src/app.py", false},          {"", false}};
  for (const auto& c : cases) {
    const std::string callers = handlers_core::render_callers("windows", {}, c.file);
    const std::string callees = handlers_core::render_callees("windows", {}, c.file, false);
    EXPECT_TRUE(callers.starts_with("No callers found for 'windows'")) << callers;
    EXPECT_TRUE(callees.starts_with("'windows' doesn't call any tracked functions")) << callees;
    for (const std::string& answer : {callers, callees})
      EXPECT_EQ(answer.find("cvn reads no call sites in") != std::string::npos, c.noted) << c.file << ": " << answer;
  }
  EXPECT_NE(handlers_core::render_callers("windows", {}, "./XMonad/Operations.hs").find("in Haskell code"),
            std::string::npos);
}

TEST(CodeCallers, AnswersWithoutLines) {
  const std::vector<CallSite> omitted = {
      {"g", "src/a.ts", 0, 1}, {"h", "src/app.test.ts", 0, 1}, {"k", "x/tests/k.ts", 0, 1}};
  EXPECT_EQ(handlers_core::render_callers("f", omitted, "src/a.ts"),
            "No external callers found for 'f' (3 self/same-file callers omitted).");
  EXPECT_EQ(handlers_core::render_callers("f", {{"f", "", 0, 1}}, "src/a.ts"),
            "No external callers found for 'f' (1 self/same-file caller omitted).");
  EXPECT_EQ(handlers_core::render_callers("f", {{"f", "b.ts", 0, 1}}, "src/a.ts"),
            "Functions that call 'f':\n- f (b.ts:1 \u2192 calls at :1)");
  EXPECT_EQ(handlers_core::render_callers("f", {}, ""), "No callers found for 'f'");
}

TEST(CodeCallers, OnTheIndexedProject) {
  nav_testing::CallGraphProject project;
  struct Case {
    nlohmann::json arguments;
    std::string expected;
  };
  const std::string parse_config_callers =
      "Functions that call 'parse_config':\n"
      "- main (./src/check.ts:5 → calls at :6)\n"
      "(3 self/same-file callers omitted)";
  const Case cases[] = {
      // Recursion, load_file (same file) and the caller in a test file are omitted.
      {{{"name", "parse_config"}}, parse_config_callers},
      // A hint matching no definition leaves the snapshot empty: the direct
      // query answers without it, and the answer says so first.
      {{{"name", "parse_config"}, {"file", "nowhere.ts"}},
       "Note: `file` 'nowhere.ts' matches no indexed file ('parse_config' is defined in ./src/config.ts), so it was "
       "not applied: the list below is of every 'parse_config' the graph holds.\n\n" + parse_config_callers},
      {{{"name", "parse_config"}, {"file", "check.ts"}},
       "Note: no file matching `file` 'check.ts' defines 'parse_config' ('parse_config' is defined in "
       "./src/config.ts), so it was not applied: the list below is of every 'parse_config' the graph holds.\n\n" +
           parse_config_callers},
      {{{"name", "checkParse"}, {"file", "src/check"}},
       "Note: no file matching `file` 'src/check' defines 'checkParse' ('checkParse' is defined in "
       "./src/__tests__/config.spec.ts), so it was not applied: nothing was found for any 'checkParse' either.\n\n"
       "No callers found for 'checkParse'"},
      // A hint that names the definition's file is applied, and said nothing of.
      {{{"name", "parse_config"}, {"file", "config.ts"}}, parse_config_callers},
      {{{"name", "helper"}, {"file", "./tools/run.py"}},
       "No external callers found for 'helper' (2 self/same-file callers omitted)."},
      {{{"name", "helper"}}, "No external callers found for 'helper' (2 self/same-file callers omitted)."},
      // Callers were found, and all are ones the list leaves out: the note
      // says so, not that nothing was found.
      {{{"name", "helper"}, {"file", "nowhere.py"}},
       "Note: `file` 'nowhere.py' matches no indexed file ('helper' is defined in ./tools/run.py), so it was not "
       "applied: every caller found of any 'helper' is one a callers list leaves out (in its definition's own file, "
       "or a test), counted below.\n\nNo external callers found for 'helper' (2 self/same-file callers omitted)."},
      {{{"name", "validate"}}, "Functions that call 'validate':\n- parse_config (./src/config.ts:1 → calls at :3)"},
      {{{"name", "checkParse"}}, "No callers found for 'checkParse'"},
      // Names compare exactly; one that no symbol bears is said to be none.
      {{{"name", "Parse_config"}}, "No callers found for 'Parse_config'" "\n(no symbol named 'Parse_config' is in the graph: find the exact name with code_search(query=\"Parse_config\"))"},
      {{{"name", "parse_config"}, {"file", 7}}, parse_config_callers},     // a non-text hint is no hint
      // With a hint, the name may be defined elsewhere: the note names the hint.
      {{{"name", "Parse_config"}, {"file", "src/"}},
       "No callers found for 'Parse_config'\n(no definition of 'Parse_config' is in a file matching 'src/': find "
       "where it is defined with code_search(query=\"Parse_config\"))"},
  };
  for (const Case& c : cases) {
    auto result = handlers_core::handle_code_callers(project.state(), c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
}

// Calls made outside any function: a Python class body (a class
// attribute, a decorator on a method) and module level (`app = ...`, the
// `__main__` block), a TypeScript module's top level and class field, a
// C++ static initialiser and member initialiser. Each callee has a function
// among its callers too, so the snapshot's callers index alone is not
// empty: the class or file that calls is listed after the functions, with
// the line of its call.
TEST(CodeCallers, ListsTheClassBodiesAndFilesThatCallBesideTheFunctions) {
  const nav_testing::ProjectFiles files = {
      {"lib.py",
       "def create_app():\n"
       "    return 1\n"
       "\n"
       "\n"
       "def register(name):\n"
       "    return lambda f: f\n"
       "\n"
       "\n"
       "def make():\n"
       "    return 2\n"},
      {"app.py",
       "from lib import create_app, register, make\n"
       "\n"
       "\n"
       "class Service:\n"
       "    handler = make()\n"
       "\n"
       "    @register(\"x\")\n"
       "    def run(self):\n"
       "        return create_app()\n"
       "\n"
       "\n"
       "app = create_app()\n"
       "\n"
       "if __name__ == \"__main__\":\n"
       "    register(\"main\")\n"},
      {"user.py",
       "from lib import make, register\n"
       "\n"
       "\n"
       "def build():\n"
       "    register(\"b\")\n"
       "    return make()\n"},
      {"src/lib.ts",
       "export function createApp(): number {\n"
       "  return 1;\n"
       "}\n"
       "export function helper(): number {\n"
       "  return 2;\n"
       "}\n"},
      {"src/main.ts",
       "import { createApp, helper } from \"./lib\";\n"
       "\n"
       "const app = createApp();\n"
       "\n"
       "class Box {\n"
       "  value = helper();\n"
       "}\n"
       "\n"
       "export function run() {\n"
       "  return createApp() + helper();\n"
       "}\n"},
      {"reg.h", "int make_registry();\nint compute();\n"},
      {"reg.cpp", "#include \"reg.h\"\nint make_registry() { return 1; }\nint compute() { return 2; }\n"},
      {"use.cpp",
       "#include \"reg.h\"\n"
       "static int registry = make_registry();\n"
       "struct Holder {\n"
       "  int v = compute();\n"
       "};\n"
       "int later() { return compute() + make_registry(); }\n"},
  };
  nav_testing::NavFixture project(files);
  ASSERT_TRUE(project.backend().embedded_store()->resolve_calls());
  backend::bump_graph_generation();
  const std::pair<const char*, const char*> cases[] = {
      {"create_app",
       "Functions that call 'create_app':\n- run (./app.py:8 → calls at :9)\n- ./app.py (./app.py:1 → calls at :12)"},
      {"make", "Functions that call 'make':\n- build (./user.py:4 → calls at :6)\n- Service (./app.py:4 → calls at :5)"},
      {"register",
       "Functions that call 'register':\n- build (./user.py:4 → calls at :5)\n- Service (./app.py:4 → calls at :7)\n"
       "- ./app.py (./app.py:1 → calls at :15)"},
      {"createApp",
       "Functions that call 'createApp':\n- run (./src/main.ts:9 → calls at :10)\n"
       "- ./src/main.ts (./src/main.ts:1 → calls at :3)"},
      {"helper",
       "Functions that call 'helper':\n- run (./src/main.ts:9 → calls at :10)\n- Box (./src/main.ts:5 → calls at :6)"},
      {"make_registry",
       "Functions that call 'make_registry':\n- later (./use.cpp:6 → calls at :6)\n- ./use.cpp (./use.cpp:1 → calls at :2)"},
      {"compute",
       "Functions that call 'compute':\n- later (./use.cpp:6 → calls at :6)\n- Holder (./use.cpp:3 → calls at :4)"},
  };
  for (const auto& [name, expected] : cases) {
    auto result = handlers_core::handle_code_callers(project.state(), {{"name", name}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, expected) << name;
  }
  // What counts a definition's callers counts them too.
  EXPECT_EQ(handlers_core::caller_names_of_definition(project.state(), "create_app", "./lib.py"),
            (std::vector<std::string>{"run", "./app.py"}));
}

// A name defined twice carries its line in its ids: an edit above it
// writes its nodes under new ids, which takes the links of its callers in
// other files with the old ones until those callers are linked again (the
// watcher does that once the edits pause). An answer read in between must
// list them or say that they are being taken in, never pass for whole.
TEST(CodeCallers, AnAnswerWhileTheCallersOfAnEditedFileAreRelinkedSaysSo) {
  const std::string compat =
      "import sys\n"
      "\n"
      "if sys.version_info >= (3,):\n"
      "    def encode(text):\n"
      "        return text\n"
      "else:\n"
      "    def encode(text):\n"
      "        return text.encode()\n";
  const nav_testing::ProjectFiles files = {
      {"compat.py", compat},
      {"user.py",
       "from compat import encode\n"
       "\n"
       "\n"
       "def save(text):\n"
       "    return encode(text)\n"},
  };
  nav_testing::NavFixture project(files);
  auto* store = project.backend().embedded_store();
  ASSERT_TRUE(store->resolve_calls());
  backend::bump_graph_generation();
  auto callers = [&] {
    auto result = handlers_core::handle_code_callers(project.state(), {{"name", "encode"}});
    EXPECT_TRUE(result) << result.error();
    return result.value_or("");
  };
  auto callees = [&] {
    auto result = handlers_core::handle_code_callees(project.state(), {{"name", "save"}});
    EXPECT_TRUE(result) << result.error();
    return result.value_or("");
  };
  const std::string whole = callers();
  const std::string calls_whole = callees();
  ASSERT_NE(calls_whole.find("encode"), std::string::npos) << calls_whole;
  const std::string listed = "\n- save (./user.py:4 → calls at :5)";
  ASSERT_NE(whole.find(listed), std::string::npos) << whole;
  EXPECT_EQ(whole.find("being linked"), std::string::npos) << whole;

  // The edit's write is in; the linking of the callers elsewhere is not.
  nav_testing::index_files(project.backend(), project.root(), {{"compat.py", "# moved down\n" + compat}});
  backend::bump_graph_generation_for_file("./compat.py");
  const std::string during = callers();
  if (during.find(listed) == std::string::npos) {
    EXPECT_NE(during.find("1 caller of 'encode' in ./user.py is still being linked"), std::string::npos) << during;
  }
  const std::string calls_during = callees();
  if (calls_during.find("encode") == std::string::npos) {
    EXPECT_NE(calls_during.find("'save' in ./user.py is still being linked"), std::string::npos) << calls_during;
  }

  ASSERT_TRUE(store->resolve_calls());
  backend::bump_graph_generation();
  const std::string after = callers();
  EXPECT_NE(after.find(listed), std::string::npos) << after;
  EXPECT_EQ(after.find("being linked"), std::string::npos) << after;
  // (The definition is a line further down now.)
  EXPECT_EQ(callees(), "Functions called by 'save':\n- encode (./compat.py:5 ← called at :5)");
}

TEST(CodeCallers, TheNoteOnCallersBeingLinkedCountsThoseTheListWouldShow) {
  const std::string again = ": they may be missing from this answer. Ask again in a moment.)";
  struct Case {
    backend::CallersBeingLinked due;
    std::string note;
  };
  const Case cases[] = {
      {{}, ""},
      // The definition's own file and test files are left out of the list.
      {{.callers_by_file = {{"./lib.py", {"f", "g"}}, {"./tests/test_lib.py", {"t"}}}}, ""},
      // A caller the list shows is not missing from it.
      {{.callers_by_file = {{"./listed.py", {"shown"}}}}, ""},
      {{.callers_by_file = {{"./a.py", {"go"}}, {"./lib.py", {"f"}}, {"./listed.py", {"shown"}}}},
       "\n\n(1 caller of 'run' in ./a.py is still being linked after an edit of a file it calls into: it may be "
       "missing from this answer. Ask again in a moment.)"},
      {{.callers_by_file = {{"./a.py", {"a1", "a2"}}, {"./b.py", {"b"}}, {"./c.py", {"c"}}, {"./d.py", {"d"}},
                            {"./e.py", {"e"}}, {"./f.py", {"f"}}, {"./g.py", {"g"}}}},
       "\n\n(8 callers of 'run' in ./a.py, ./b.py, ./c.py, ./d.py, ./e.py and 2 more files are still being linked "
       "after an edit of a file they call into" + again},
      {{.every_caller = true},
       "\n\n(Every call of the project is being linked again: callers of 'run' in other files may be missing from "
       "this answer. Ask again in a moment.)"},
  };
  const std::string listed = "Functions that call 'run':\n- shown (./listed.py:3 → calls at :4)";
  for (const Case& c : cases)
    EXPECT_EQ(handlers_core::render_callers_being_linked("run", c.due, "./lib.py", listed), c.note) << c.note;
  EXPECT_EQ(handlers_core::render_callees_being_linked("run", {}), "");
  EXPECT_EQ(handlers_core::render_callees_being_linked("run", {.callers_by_file = {{"./a.py", {"run"}}, {"./b.py", {"run", "run"}}}}),
            "\n\n('run' in ./a.py, ./b.py is still being linked after an edit of a file it calls into: what it calls "
            "there may be missing from this answer. Ask again in a moment.)");
}

TEST(CodeCallers, FallsBackToTheGraphForCallersTheSnapshotSkips) {
  // A VARIABLE node is no caller in the snapshot; the direct query finds it.
  nav_testing::CallGraphProject project;
  parser::CodeNode variable{.id = "boot_var", .name = "bootstrap", .node_type = "VARIABLE",
                            .file_path = "./lib/boot.ts", .start_line = 2, .end_line = 2};
  parser::CodeNode init{.id = "setup_init", .name = "init", .node_type = "FUNCTION",
                        .file_path = "./lib/setup.ts", .start_line = 0, .end_line = 3};
  ASSERT_TRUE(project.backend().put_graph({"./lib/setup.ts", {init}, {}}));
  ASSERT_TRUE(project.backend().put_graph(
      {"./lib/boot.ts", {variable}, {{"boot_var", "setup_init", "init", 4, parser::EdgeRelation::Calls}}}));
  backend::bump_graph_generation();
  auto result = handlers_core::handle_code_callers(project.state(), {{"name", "init"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "Functions that call 'init':\n- bootstrap (./lib/boot.ts:3 → calls at :4)");
}

TEST(CodeCallers, AHintedDefinitionCalledOnlyFromModuleLevelHasOnlyItsOwnCallers) {
  // Two `init`s, each called from one script's top level: the call graph
  // keeps neither caller, and the answer for one definition must not list
  // the other's.
  nav_testing::CallGraphProject project;
  auto function = [](const char* id, const char* file) {
    return parser::CodeNode{.id = id, .name = "init", .node_type = "FUNCTION", .file_path = file,
                            .start_line = 0, .end_line = 2};
  };
  auto script = [](const char* id, const char* file) {
    return parser::CodeNode{.id = id, .name = file, .node_type = "FILE", .file_path = file,
                            .start_line = 0, .end_line = 9};
  };
  ASSERT_TRUE(project.backend().put_graph({"./lib/a.py", {function("a_init", "./lib/a.py")}, {}}));
  ASSERT_TRUE(project.backend().put_graph({"./lib/b.py", {function("b_init", "./lib/b.py")}, {}}));
  ASSERT_TRUE(project.backend().put_graph({"./run_a.py", {script("run_a", "./run_a.py")},
                                           {{"run_a", "a_init", "init", 5, parser::EdgeRelation::Calls}}}));
  ASSERT_TRUE(project.backend().put_graph({"./run_b.py", {script("run_b", "./run_b.py")},
                                           {{"run_b", "b_init", "init", 7, parser::EdgeRelation::Calls}}}));
  backend::bump_graph_generation();
  struct Case {
    nlohmann::json arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{{"name", "init"}, {"file", "lib/a.py"}}, "Functions that call 'init':\n- ./run_a.py (./run_a.py:1 → calls at :5)"},
      {{{"name", "init"}, {"file", "b.py"}}, "Functions that call 'init':\n- ./run_b.py (./run_b.py:1 → calls at :7)"},
      // By the bare name the list joins both, and says so.
      {{{"name", "init"}},
       "Note: 2 definitions are named init (./lib/a.py:1, ./lib/b.py:1); the callers below are of any of them. Pass "
       "`file`, or `Owner.name` for a method, to list one's.\n\n"
       "Functions that call 'init':\n- ./run_a.py (./run_a.py:1 → calls at :5)\n- ./run_b.py (./run_b.py:1 → calls at :7)"},
  };
  for (const Case& c : cases) {
    auto result = handlers_core::handle_code_callers(project.state(), c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
  EXPECT_EQ(handlers_core::caller_names_of_definition(project.state(), "init", "./lib/b.py"),
            std::vector<std::string>{"./run_b.py"});
}

TEST(CodeCallers, ANameDefinedTwiceHasEachCallerJudgedAgainstTheDefinitionItCalls) {
  // Each script calls its own `main`: both callers are same-file callers,
  // whichever definition comes first; a third file calling one of them is
  // the one external caller.
  nav_testing::CallGraphProject project;
  auto function = [](const char* id, const char* name, const char* file, std::int64_t line) {
    return parser::CodeNode{.id = id, .name = name, .node_type = "FUNCTION", .file_path = file,
                            .start_line = line, .end_line = line + 2};
  };
  ASSERT_TRUE(project.backend().put_graph(
      {"./bin/a.py",
       {function("a_main", "start", "./bin/a.py", 0), function("a_run", "run_a", "./bin/a.py", 4)},
       {{"a_run", "a_main", "start", 5, parser::EdgeRelation::Calls}}}));
  ASSERT_TRUE(project.backend().put_graph(
      {"./bin/b.py",
       {function("b_main", "start", "./bin/b.py", 0), function("b_run", "run_b", "./bin/b.py", 4)},
       {{"b_run", "b_main", "start", 5, parser::EdgeRelation::Calls}}}));
  ASSERT_TRUE(project.backend().put_graph(
      {"./bin/c.py", {function("c_go", "go", "./bin/c.py", 0)}, {{"c_go", "b_main", "start", 1, parser::EdgeRelation::Calls}}}));
  backend::bump_graph_generation();
  auto result = handlers_core::handle_code_callers(project.state(), {{"name", "start"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result,
            "Note: 2 definitions are named start (./bin/a.py:1, ./bin/b.py:1); the callers below are of any of them. "
            "Pass `file`, or `Owner.name` for a method, to list one's.\n\n"
            "Functions that call 'start':\n- go (./bin/c.py:1 → calls at :1)\n(2 self/same-file callers omitted)");
}

// A wrapper bearing the name of the function it imports (click's
// termui.getchar over _termui_impl.getchar, `from .a import run as
// base_run` then `def run(): base_run()`) is a caller of it; only the
// called definition itself, and callers in its file, are left out.
TEST(CodeCallers, ASameNamedWrapperInAnotherFileIsACaller) {
  nav_testing::CallGraphProject project;
  auto function = [](const char* id, const char* name, const char* file, std::int64_t line) {
    return parser::CodeNode{.id = id, .name = name, .node_type = "FUNCTION", .file_path = file,
                            .start_line = line, .end_line = line + 2};
  };
  ASSERT_TRUE(project.backend().put_graph({"./pkg/a.py", {function("a_run", "run", "./pkg/a.py", 0)}, {}}));
  ASSERT_TRUE(project.backend().put_graph(
      {"./pkg/b.py",
       {function("b_run", "run", "./pkg/b.py", 3), function("b_main", "main", "./pkg/b.py", 7)},
       {{"b_run", "a_run", "run", 5, parser::EdgeRelation::Calls},
        {"b_main", "b_run", "run", 9, parser::EdgeRelation::Calls},
        {"b_run", "b_run", "run", 6, parser::EdgeRelation::Calls}}}));
  backend::bump_graph_generation();
  struct Case {
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {"pkg/a.py", "Functions that call 'run':\n- run (./pkg/b.py:4 → calls at :5)"},
      // b's own run: its recursion and main beside it are same-file callers.
      {"pkg/b.py", "No external callers found for 'run' (2 self/same-file callers omitted)."},
  };
  for (const Case& c : cases) {
    auto result = handlers_core::handle_code_callers(project.state(), {{"name", "run"}, {"file", c.file}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected) << c.file;
  }
}

TEST(CodeCallers, AShortNameFindsTheMethodsStoredUnderTheirQualifiedName) {
  // A C++ method defined out of its class is stored as `Class::method`.
  nav_testing::CallGraphProject project;
  parser::CodeNode method{.id = "engine_read", .name = "ScriptEngine::read_columns", .node_type = "METHOD",
                          .file_path = "./src/engine.cpp", .start_line = 0, .end_line = 3};
  parser::CodeNode run{.id = "engine_run", .name = "ScriptEngine::run", .node_type = "METHOD",
                       .file_path = "./src/engine_run.cpp", .start_line = 5, .end_line = 9};
  parser::CodeNode near_miss{.id = "other_read", .name = "other_read_columns", .node_type = "FUNCTION",
                             .file_path = "./src/other.cpp", .start_line = 0, .end_line = 2};
  ASSERT_TRUE(project.backend().put_graph({"./src/other.cpp", {near_miss}, {}}));
  ASSERT_TRUE(project.backend().put_graph({"./src/engine.cpp", {method}, {}}));
  ASSERT_TRUE(project.backend().put_graph(
      {"./src/engine_run.cpp",
       {run},
       {{"engine_run", "engine_read", "ScriptEngine::read_columns", 7, parser::EdgeRelation::Calls}}}));
  backend::bump_graph_generation();
  const std::string expected =
      "Functions that call 'read_columns':\n- ScriptEngine::run (./src/engine_run.cpp:6 → calls at :7)";
  for (const char* name : {"read_columns"}) {
    auto result = handlers_core::handle_code_callers(project.state(), {{"name", name}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, expected);
  }
  // A name that is qualified already is taken as written.
  auto qualified = handlers_core::handle_code_callers(project.state(), {{"name", "Engine::read_columns"}});
  ASSERT_TRUE(qualified) << qualified.error();
  EXPECT_EQ(*qualified, "No callers found for 'Engine::read_columns'" "\n(no symbol named 'Engine::read_columns' is in the graph: find the exact name with code_search(query=\"Engine::read_columns\"))");
  auto part = handlers_core::handle_code_callers(project.state(), {{"name", "columns"}});
  ASSERT_TRUE(part) << part.error();
  EXPECT_EQ(*part, "No callers found for 'columns'" "\n(no symbol named 'columns' is in the graph: find the exact name with code_search(query=\"columns\"))");
}

TEST(CodeCallers, MissingName) {
  nav_testing::CallGraphProject project;
  for (const nlohmann::json& arguments :
       {nlohmann::json::object(), nlohmann::json::array({"parse_config"}), nlohmann::json("parse_config")}) {
    auto result = handlers_core::handle_code_callers(project.state(), arguments);
    ASSERT_FALSE(result) << arguments.dump();
    EXPECT_EQ(result.error(), "Missing 'name' argument");
  }
  // There, but not a text: the type expected is named.
  auto wrong = handlers_core::handle_code_callers(project.state(), nlohmann::json{{"name", 5}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Invalid 'name' argument: expected a string, got integer `5`");
}

}  // namespace

namespace {

// Past the wait's bound with the links of a file just written still owed,
// callers and callees answer the graph as it stands and say so; once the
// links are made, the note goes.
TEST(CodeCallers, AnAnswerReadBeforeAnEditsLinksWereMadeSaysSo) {
  nav_testing::CallGraphProject project;
  parser::CodeNode init{.id = "setup_init", .name = "init", .node_type = "FUNCTION",
                        .file_path = "./lib/setup.ts", .start_line = 0, .end_line = 3};
  ASSERT_TRUE(project.backend().put_graph({"./lib/setup.ts", {init}, {}}));
  backend::bump_graph_generation();
  const std::string note = "still being linked";
  backend::owe_own_call_links("./lib/edited.ts");
  for (const char* tool : {"callers", "callees"}) {
    SCOPED_TRACE(tool);
    auto owed = std::string_view(tool) == "callers"
                    ? handlers_core::handle_code_callers(project.state(), {{"name", "init"}})
                    : handlers_core::handle_code_callees(project.state(), {{"name", "init"}});
    ASSERT_TRUE(owed) << owed.error();
    EXPECT_NE(owed->find(note), std::string::npos) << *owed;
  }
  backend::settle_own_call_links({"./lib/edited.ts"});
  auto settled = handlers_core::handle_code_callers(project.state(), {{"name", "init"}});
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(settled->find(note), std::string::npos) << *settled;
}

}  // namespace
