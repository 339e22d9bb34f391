// `code_context`: the composition of code_get, code_callers and
// code_callees under fixed headings, compact mode, the knowledge, insight
// and biography parts, and which errors of the composed tools pass on.
#include "tools/navigation/context.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "tools/navigation/callees.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/callers_callees_project.h"
#include "tools/navigation/symbol_source.h"

namespace {

// Runs code_context on a small call-graph project and compares its answer with the answers of
// code_get, code_callers and code_callees joined under literal headings. The expected text comes
// mostly from the composed tools themselves, so these tests pin the composition, not the tools'
// own wording. The wrappers for single tools throw on an error through value(), while context()
// records a failure and returns an empty string. Tests about errors therefore call the handlers
// directly. Each test builds its own project, so saved notes or a deleted file do not reach
// another test.
struct ContextProject : nav_testing::CallGraphProject {
  std::string get(const nlohmann::json& arguments) { return handlers_core::handle_code_get(state(), arguments).value(); }
  std::string callers(const nlohmann::json& arguments) {
    return handlers_core::handle_code_callers(state(), arguments).value();
  }
  std::string callees(const nlohmann::json& arguments) {
    return handlers_core::handle_code_callees(state(), arguments).value();
  }
  std::string context(const nlohmann::json& arguments) {
    auto result = handlers_core::handle_code_context(state(), arguments);
    // The streamed error() is evaluated only when the expectation fails, so it is not read from a
    // successful result.
    EXPECT_TRUE(result) << result.error();
    return result.value_or("");
  }
};

TEST(CodeContext, CompactWithKnowledgeInsightsAndBiography) {
  ContextProject project;
  ASSERT_TRUE(project.backend().save_knowledge("parsing", "strict mode only", {"parse_config"}, {}));
  ASSERT_TRUE(project.backend().store_insight({"parse_config", "calls", "load_file", 1.0}, "h"));
  // The key joins path, kind and name with underscores for punctuation: ./src/config.ts, function
  // and parse_config give __src_config_ts_function_parse_config. It must match the symbol's key,
  // or the Biography part would not appear.
  ASSERT_TRUE(project.backend().upsert_biography("__src_config_ts_function_parse_config", "function",
                                                 "Parses the configuration text.", {}, "hash", "local-model"));
  const nlohmann::json arguments = {{"name", "parse_config"}, {"compact", true}, {"file", "config"}};
  // The update time is set on saving, so the test reads it back. A failed or empty lookup gives an
  // empty date, and the comparison below fails instead of dereferencing nothing.
  const std::string biography_date = [&] {
    auto record = project.backend().get_biography("__src_config_ts_function_parse_config", "function");
    return record && *record ? (*record)->bio_updated_at : std::string();
  }();
  // Compact mode replaces the source by code_get's signature section, while both call tools get
  // the full arguments. Whole-text equality also fixes the order of the parts and their blank
  // lines: the Knowledge and Insights parts end in their own newline, so two blank lines follow
  // them.
  EXPECT_EQ(project.context(arguments),
            project.get({{"name", "parse_config"}, {"section", "signature"}}) +
                "\n\n--- Called by (compact) ---\n" + project.callers(arguments) +
                "\n\n--- Calls (compact) ---\n" + project.callees(arguments) +
                "\n\n--- Knowledge ---\n[parsing] strict mode only\n"
                "\n\n--- Smelted Insights ---\n(parse_config) --[calls]--> (load_file)  conf=1.00\n"
                "\n\n--- Biography ---\nParses the configuration text.\n(model: local-model, updated: " +
                biography_date + ")");
}

TEST(CodeContext, PassesItsArgumentsOn) {
  ContextProject project;
  // section and the file hint reach code_get (the main of run.py, not the
  // first main), the file hint both call tools, depth changes nothing.
  const nlohmann::json arguments = {{"name", "main"}, {"section", "body"}, {"file", "run.py"}, {"depth", 3}};
  const std::string expected = project.get(arguments) + "\n\n--- Called by ---\n" + project.callers(arguments) +
                               "\n\n--- Calls ---\n" + project.callees(arguments);
  EXPECT_EQ(project.context(arguments), expected);
  // Both sides of the equality come from the same tools and could be wrong alike, so literal lines
  // check that the file hint and the body section really took effect.
  EXPECT_NE(expected.find("- helper (./tools/run.py:5 ← called at :2)"), std::string::npos) << expected;
  EXPECT_NE(expected.find("   3 |     other()\n\n--- Called by ---"), std::string::npos) << expected;
  EXPECT_EQ(expected.find("- parse_config"), std::string::npos) << expected;
}

TEST(CodeContext, AFileHintPicksTheDefinitionCodeGetAndCodeSignatureShow) {
  // `main` is defined in src/check.ts (first) and tools/run.py.
  ContextProject project;
  struct Case {
    const char* hint;
    const char* file;
    const char* lines;
  };
  const Case cases[] = {{"run.py", "./tools/run.py", "1-3"},
                        {"src/check.ts", "./src/check.ts", "5-7"},
                        {"nowhere.py", "./src/check.ts", "5-7"},  // no match: the lookup's own pick
                        {"", "./src/check.ts", "5-7"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(project.get({{"name", "main"}, {"file", c.hint}}).starts_with(fmt::format("// File: {}:{}\n", c.file, c.lines)))
        << c.hint;
    auto signature = handlers_core::handle_code_signature(project.state(), {{"name", "main"}, {"file", c.hint}});
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_TRUE(signature->starts_with(fmt::format("FUNCTION 'main' in {}:{}\n", c.file, c.lines)))
        << c.hint << "\n" << *signature;
  }
}

// Without a file, the calls listed are those of the definition shown, not
// of every `main`: tools/run.py's main calls other, check.ts's does not.
TEST(CodeContext, TheCallsListedAreThoseOfTheDefinitionShown) {
  ContextProject project;
  const std::string context = project.context({{"name", "main"}});
  // The checks below compare against check.ts, so they mean something only if that definition is
  // the one shown.
  ASSERT_TRUE(context.starts_with("// File: ./src/check.ts:5-7\n")) << context;
  const nlohmann::json shown = {{"name", "main"}, {"file", "./src/check.ts"}};
  EXPECT_NE(context.find("\n\n--- Called by ---\n" + project.callers(shown) + "\n\n--- Calls ---\n" +
                         project.callees(shown)),
            std::string::npos)
      << context;
  // What only the other main calls.
  EXPECT_EQ(context.find("helper"), std::string::npos) << context;
}

// All three parts still appear for a name the graph lacks, each with its tool's ordinary not-found
// answer.
TEST(CodeContext, UnknownNameIsNoError) {
  ContextProject project;
  EXPECT_EQ(project.context({{"name", "nothing_here"}}),
            project.get({{"name", "nothing_here"}}) +
                "\n\n--- Called by ---\nNo callers found for 'nothing_here'"
                "\n(no symbol named 'nothing_here' is in the graph: find the exact name with "
                "code_search(query=\"nothing_here\"))"
                "\n\n--- Calls ---\n'nothing_here' doesn't call any tracked functions");
}

TEST(CodeContext, ErrorsOfCodeGetPassOnUnchanged) {
  ContextProject project;
  // The file goes after the project was indexed, so the graph still knows helper but its source
  // can no longer be read.
  std::filesystem::remove(project.root() / "tools" / "run.py");
  auto expected = handlers_core::handle_code_get(project.state(), {{"name", "helper"}});
  ASSERT_FALSE(expected);
  auto result = handlers_core::handle_code_context(project.state(), {{"name", "helper"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), expected.error());
  EXPECT_TRUE(result.error().starts_with("Failed to read ")) << result.error();

  auto missing = handlers_core::handle_code_context(project.state(), nlohmann::json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Missing 'name' argument");
  // A boolean is rejected by type and not turned into the text "false".
  auto wrong = handlers_core::handle_code_context(project.state(), nlohmann::json{{"name", false}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "Invalid 'name' argument: expected a string, got boolean `false`");
}

}  // namespace
