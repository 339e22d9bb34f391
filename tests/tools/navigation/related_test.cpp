// `code_related`: the whole layout, the name match without regard to case,
// the depth switch, the caps of its lists and the answers without a symbol.
#include "tools/navigation/related.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "tools/navigation/callers_callees_project.h"

namespace {

struct RelatedProject : nav_testing::CallGraphProject {
  RelatedProject() {
    EXPECT_TRUE(backend().save_knowledge("config loading", "reads the file once", {"load_file", "parse_config"}, {}));
    EXPECT_TRUE(backend().store_insight({"load_file", "reads", "disk", 0.9}, "h1"));
  }
  std::string related(const nlohmann::json& arguments) {
    auto result = handlers_core::handle_code_related(state(), arguments);
    EXPECT_TRUE(result) << result.error();
    return result.value_or("");
  }
};

TEST(CodeRelated, FullLayout) {
  RelatedProject project;
  EXPECT_EQ(project.related({{"name", "LOAD_FILE"}, {"depth", 2}}),
            "=== load_file (FUNCTION) ===\n"
            "📍 ./src/config.ts:7-9\n\n"
            "--- Code ---\n"
            "   7 | export function load_file(path: string) {\n"
            "   8 |   return parse_config(path);\n"
            "   9 | }\n\n"
            "--- Callers (1) ---\n"
            "• parse_config\n\n"
            "--- Calls (1) ---\n"
            "• parse_config\n\n"
            "--- Same file ---\n"
            "• parse_config (FUNCTION) :1\n"
            "\n--- Extended context (callers of callers) ---\n"
            // parse_config has four callers; three are named.
            "parse_config ← checkParse, load_file, main\n"
            "\n--- Knowledge ---\n"
            "[config loading] reads the file once\n"
            "  -> load_file, parse_config\n"
            "\n--- Smelted Insights ---\n"
            "(load_file) --[reads]--> (disk)  conf=0.90\n");
}

TEST(CodeRelated, DepthSwitchesTheExtendedSection) {
  RelatedProject project;
  const std::string heading = "--- Extended context (callers of callers) ---";
  for (const nlohmann::json& depth : {nlohmann::json(1), nlohmann::json(0)})
    EXPECT_EQ(project.related({{"name", "helper"}, {"depth", depth}}).find(heading), std::string::npos) << depth;
  // Negative and ill-typed depths are refused, not read as 0 or the default.
  for (const nlohmann::json& depth : {nlohmann::json(2.5), nlohmann::json("2"), nlohmann::json(-1)}) {
    auto refused = handlers_core::handle_code_related(project.state(), {{"name", "helper"}, {"depth", depth}});
    ASSERT_FALSE(refused) << depth;
    EXPECT_TRUE(refused.error().starts_with("Invalid 'depth' argument: expected ")) << refused.error();
  }
  for (const nlohmann::json& depth : {nlohmann::json(2), nlohmann::json(7)})
    EXPECT_NE(project.related({{"name", "helper"}, {"depth", depth}}).find(heading + "\nother ← main\n"),
              std::string::npos)
        << depth;
  // The heading stays when no caller has callers of its own; without
  // callers there is no section at all.
  EXPECT_NE(project.related({{"name", "validate"}, {"depth", 2}}).find(heading + "\n"), std::string::npos);
  EXPECT_EQ(project.related({{"name", "checkParse"}, {"depth", 2}}).find(heading), std::string::npos);
}

TEST(CodeRelated, ListsAreCapped) {
  std::string source = "def target():\n    return 0\n";
  for (int i = 1; i <= 12; ++i) source += fmt::format("\ndef caller{}():\n    target()\n", i);
  nav_testing::NavFixture project({{"many.py", source}});
  auto result = handlers_core::handle_code_related(project.state(), {{"name", "target"}});
  ASSERT_TRUE(result) << result.error();
  const std::size_t callers = result->find("--- Callers (12) ---\n");
  ASSERT_NE(callers, std::string::npos) << *result;
  const std::string rest = result->substr(callers);
  // Ten of the names, in the store's order, then the rest counted.
  const std::string listed = rest.substr(0, rest.find("... and 2 more\n\n--- Same file ---\n"));
  EXPECT_NE(listed.size(), rest.size()) << rest;
  std::size_t bullets = 0;
  for (std::size_t at = listed.find("• "); at != std::string::npos; at = listed.find("• ", at + 1)) ++bullets;
  EXPECT_EQ(bullets, 10u) << rest;
  // Five other symbols of the file, none of them the FILE row or target itself.
  const std::string same_file = rest.substr(rest.find("--- Same file ---\n"));
  EXPECT_EQ(same_file,
            "--- Same file ---\n"
            "• caller1 (FUNCTION) :4\n• caller10 (FUNCTION) :31\n• caller11 (FUNCTION) :34\n"
            "• caller12 (FUNCTION) :37\n• caller2 (FUNCTION) :7\n");
}

// The neighbours are the file's other definitions: not the flow passes'
// blocks and variables inside the bodies, nor the record of a class's base.
TEST(CodeRelated, SameFileListsDefinitionsOnly) {
  nav_testing::NavFixture project(nav_testing::ProjectFiles{
      {"merge.ts", "export function merge(a: number[], b: number[]) {\n  // both sides\n  const out = [];\n"
                    "  if (a.length > b.length) {\n    out.push(a.pop());\n  }\n  return out;\n}\n\n"
                    "class Base {}\nexport class Merger extends Base {\n  run() { return merge([], []); }\n}\n"}});
  // A block of merge's body, as the flow pass stores it.
  std::ifstream in(project.root() / "merge.ts");
  auto parsed = parser::parse_source_file("./merge.ts", std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_TRUE(parsed);
  graph::FileGraph file = graph::build_file_graph(*parsed);
  file.nodes.push_back({.id = "cfgblk:merge:1", .name = "if_statement", .node_type = "block",
                        .file_path = "./merge.ts", .start_line = 3, .end_line = 5});
  ASSERT_TRUE(project.state().backend->replace_file_graph(file));
  auto result = handlers_core::handle_code_related(project.state(), {{"name", "merge"}});
  ASSERT_TRUE(result) << result.error();
  const std::size_t same_file = result->find("--- Same file ---\n");
  ASSERT_NE(same_file, std::string::npos) << *result;
  EXPECT_EQ(result->substr(same_file), "--- Same file ---\n• Base (CLASS) :10\n• Merger (CLASS) :11\n• run (METHOD) :12\n")
      << *result;
}

// Two functions named `run`: the answer shows one body, says where the
// other is, and only its own callers and callees go with it.
TEST(CodeRelated, TheCallsShownAreThoseOfTheDefinitionShown) {
  nav_testing::NavFixture project({{"a_jobs.py", "def run():\n    return step()\n\n\ndef step():\n    return 1\n\n\n"
                                                 "def start():\n    return run()\n"},
                                   {"b_tasks.py", "def run():\n    return 2\n\n\n"
                                                  "def launch():\n    return run()\n\n\n"
                                                  "def kick():\n    return run()\n"}});
  auto result = handlers_core::handle_code_related(project.state(), {{"name", "run"}});
  ASSERT_TRUE(result) << result.error();
  ASSERT_NE(result->find("=== run (FUNCTION) ===\n📍 ./a_jobs.py:1-2\n// Also defined: ./b_tasks.py:1-2 (code_get "
                         "with file and line reads another)\n\n--- Code ---\n"),
            std::string::npos)
      << *result;
  EXPECT_NE(result->find("--- Callers (1) ---\n• start\n\n--- Calls (1) ---\n• step\n\n"), std::string::npos)
      << *result;
}

// The name as written finds its own definition before one that matches
// only without regard to case, which an earlier file may hold.
TEST(CodeRelated, TheNameAsWrittenComesBeforeAnotherCase) {
  nav_testing::NavFixture project({{"a_types.ts", "export interface Issue {\n  message: string;\n}\n"},
                                   {"b_util.ts", "export function issue(m: string) {\n  return { message: m };\n}\n"}});
  auto result = handlers_core::handle_code_related(project.state(), {{"name", "issue"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_NE(result->find("=== issue (FUNCTION) ===\n📍 ./b_util.ts:1-3\n"), std::string::npos) << *result;
}

// "Owner.method", as code_get and code_callers read it: that class's
// method, its body and its own callers, where the name found nothing.
TEST(CodeRelated, OwnerAndMemberNameTheClassesMethod) {
  nav_testing::NavFixture project({{"jobs.py", "class Jobs:\n    def run(self):\n        return 1\n\n\n"
                                               "class Tasks:\n    def run(self):\n        return 2\n"},
                                   {"main.py", "from jobs import Tasks\n\n\ndef kick():\n    return Tasks().run()\n"}});
  ASSERT_TRUE(project.backend().embedded_store()->resolve_calls());
  backend::bump_graph_generation();
  auto result = handlers_core::handle_code_related(project.state(), {{"name", "Tasks.run"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_NE(result->find("=== run (METHOD) ===\n📍 ./jobs.py:7-8\n"), std::string::npos) << *result;
  EXPECT_NE(result->find("--- Callers (1) ---\n• kick\n"), std::string::npos) << *result;
}

// A C++ member defined out of its class is stored qualified; its bare
// name finds it, as code_get's does.
TEST(CodeRelated, ABareNameFindsTheMemberDefinedOutOfItsClass) {
  nav_testing::NavFixture project({{"src/date.h", "class Date {\n public:\n  static int parse(int text);\n};\n"},
                                   {"src/date.cpp", "#include \"date.h\"\nint Date::parse(int text) {\n  return text;\n}\n"}});
  auto result = handlers_core::handle_code_related(project.state(), {{"name", "parse"}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_NE(result->find("=== Date::parse (FUNCTION) ===\n📍 ./src/date.cpp:2-4\n"), std::string::npos) << *result;
}

TEST(CodeRelated, UnreadableFileLeavesOutTheCode) {
  RelatedProject project;
  std::filesystem::remove(project.root() / "tools" / "run.py");
  EXPECT_EQ(project.related({{"name", "other"}}),
            "=== other (FUNCTION) ===\n"
            "📍 ./tools/run.py:8-9\n\n"
            "--- Callers (1) ---\n• main\n\n"
            "--- Calls (1) ---\n• helper\n\n"
            "--- Same file ---\n• helper (FUNCTION) :5\n• main (FUNCTION) :1\n");
}

TEST(CodeRelated, AnswersWithoutASymbol) {
  RelatedProject project;
  EXPECT_EQ(project.related({{"name", "nothing_here"}}),
            "Symbol 'nothing_here' not found. Use code_search to find similar names.");
  for (const nlohmann::json& arguments : {nlohmann::json::object(), nlohmann::json{{"name", 5}}}) {
    auto result = handlers_core::handle_code_related(project.state(), arguments);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Missing 'name' parameter");
  }
}

}  // namespace
