// code_biography over stored biographies, and intent_classify with the
// classifier's template table.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tools/navigation/biography.h"
#include "tools/navigation/intent_classifier.h"
#include "tools/navigation/intent_tool.h"
#include "tools/navigation/nav_fixture.h"

namespace handlers_core {
namespace {

using nlohmann::json;

// Checks two tools by the exact text they answer: code_biography, which looks up narratives stored
// in the backend, and the intent classifier, which turns a prompt into a tool, its parameters and
// a confidence. Biography requests pass through this helper, so the handler runs on the server
// state that holds the fixture's rows. Intent prompts go straight to the tool's handler or to
// `classify_intent`, with a stand-alone lookup function where a graph is wanted.
mcp::ToolResult biography(nav_testing::NavFixture& fixture, const json& arguments) {
  return fixture.call([](mcp::McpServerState& state, const json& args,
                         mcp::RequestContext&) { return handle_code_biography(state, args); },
                      arguments);
}

// Ends the answer when nothing at all is stored for a name. A record with an empty narrative gets
// the `hash_only` text instead.
const std::string kRunHint = "Run `cvn synthesize` to generate biographies.";

// The answer for a record that exists but has no narrative. It points to the text provider, since
// synthesizing again without one would bring no text.
std::string hash_only(const std::string& name, const std::string& level) {
  return "No biography narrative for `" + name + "` (" + level +
         "): `cvn synthesize` recorded it without a text provider, so it holds a content hash only.\nConfigure a text "
         "provider (CV_TEXT_PROVIDER) and run `cvn synthesize --all` to write the narratives.";
}

TEST(CodeBiography, FindsTheFirstNarrativeByNameAndEntityIdsAsStored) {
  nav_testing::NavFixture fixture(nav_testing::ProjectFiles{});
  // Two functions share the name `run`, and the biographies below are attached to the rows by id,
  // not by name.
  fixture.add_rows("./src/a.rs", {{"", "run", "FUNCTION", "", 0, 1}, {"", "run", "FUNCTION", "", 3, 4},
                                  {"", "walk", "FUNCTION", "", 6, 7}});
  const auto& backend = fixture.backend();
  // The first `run` has a record without text, so the lookup must go on to row01 instead of
  // stopping at the first match.
  ASSERT_TRUE(backend.upsert_biography("row00", "function", "", {}, "h0", "m0"));
  ASSERT_TRUE(backend.upsert_biography("row01", "function", "Runs the second loop.", {}, "h1", "gpt-x"));
  ASSERT_TRUE(backend.upsert_biography("row02", "function", "", {}, "h2", "m2"));
  ASSERT_TRUE(backend.upsert_biography("./src/a.rs", "file", "", {}, "h3", "m3"));
  ASSERT_TRUE(backend.upsert_biography("src", "module", "The sources.", {}, "h4", "gpt-y"));
  auto stored = backend.get_biography("row01", "function");
  ASSERT_TRUE(stored && *stored);
  // The update time is set when the record is stored, so it is read back to build the exact
  // strings expected below.
  const std::string updated = (*stored)->bio_updated_at;

  struct Case {
    json arguments;
    std::string expected;
  };
  // A level that is not a string, such as 3, counts as not given and falls back to function. File
  // names are matched as stored: "./src/a.rs" is found, while "src/a.rs" is not.
  const std::vector<Case> cases = {
      {{{"name", "run"}},
       "Biography for `run` (function)\n\nModel: gpt-x\nUpdated: " + updated + "\n\nRuns the second loop."},
      {{{"name", "run"}, {"level", 3}},
       "Biography for `run` (function)\n\nModel: gpt-x\nUpdated: " + updated + "\n\nRuns the second loop."},
      // A record `cvn synthesize` made without a text provider is no
      // narrative, and the answer says why rather than "run synthesize".
      {{{"name", "walk"}}, hash_only("walk", "function")},
      {{{"name", "./src/a.rs"}, {"level", "file"}}, hash_only("./src/a.rs", "file")},
      {{{"name", "nothing"}}, "No biography synthesized yet for `nothing` (function).\n" + kRunHint},
      {{{"name", "src/a.rs"}, {"level", "file"}}, "No biography synthesized yet for `src/a.rs` (file).\n" + kRunHint},
  };
  for (const Case& c : cases) {
    auto result = biography(fixture, c.arguments);
    ASSERT_TRUE(result) << c.arguments.dump() << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments.dump();
  }
  // Checked apart from the table because the update time of this record was not read back, so only
  // the text around it can be compared.
  auto module = biography(fixture, json{{"name", "src"}, {"level", "module"}});
  ASSERT_TRUE(module);
  EXPECT_TRUE(module->starts_with("Biography for `src` (module)\n\nModel: gpt-y\nUpdated: ")) << *module;
  EXPECT_TRUE(module->ends_with("\n\nThe sources.")) << *module;

  EXPECT_EQ(biography(fixture, json{{"level", "file"}}).error(), "Missing 'name' argument");
  // A level given as a string must match exactly; "Function" and "files" are refused rather than
  // corrected.
  for (const char* level : {"Function", "files", ""})
    EXPECT_EQ(biography(fixture, json{{"name", "run"}, {"level", level}}).error(),
              fmt::format("Invalid level '{}'. Must be one of: function, file, module", level));
}

TEST(IntentClassify, AnswersCompactJsonOrNull) {
  struct Case {
    json arguments;
    std::string expected;
  };
  // With a name of 201 characters the tool is still chosen, but the name is left out of the
  // parameters and the confidence drops from 1.0 to 0.7.
  const std::vector<Case> cases = {
      {{{"prompt", "who calls processPayment"}},
       R"({"tool":"code_callers","params":{"name":"processPayment"},"confidence":1.0,"reason":"you asked for callers"})"},
      {{{"prompt", "project overview"}},
       R"({"tool":"code_summary","params":{},"confidence":0.9,"reason":"you asked for a project overview"})"},
      {{{"prompt", "who calls " + std::string(201, 'a')}},
       R"({"tool":"code_callers","params":{},"confidence":0.7,"reason":"you asked for callers"})"},
      {{{"prompt", ""}}, "null"},
      {{{"prompt", "hello"}}, "null"},
  };
  for (const Case& c : cases) {
    auto result = handle_intent_classify(c.arguments);
    ASSERT_TRUE(result) << result.error();
    // Compared as text, so the order of the keys counts too. A plain nlohmann::json object would
    // sort them and put "confidence" first.
    EXPECT_EQ(*result, c.expected);
  }
  EXPECT_EQ(handle_intent_classify(json{{"text", "x"}}).error(), "Missing 'prompt' parameter");
  // A prompt of the wrong type is reported just like a missing one.
  EXPECT_EQ(handle_intent_classify(json{{"prompt", 1}}).error(), "Missing 'prompt' parameter");
}

TEST(ClassifyIntent, FirstMatchingTemplateDecides) {
  struct Case {
    std::string prompt;
    std::optional<std::string> tool;
    std::string param;  // "key=value", or empty for none
  };
  // Keywords match in any case while the captured name keeps its spelling. Small changes of
  // wording turn the result: "what does foo call" asks for callees, "what calls foo" for callers.
  // A name after "where is" must look like a constant, so DATABASE_URL matches and Database_url
  // does not.
  const std::vector<Case> cases = {
      {"WHO CALLS Foo", "code_callers", "name=Foo"},
      {"what does foo call", "code_callees", "name=foo"},
      {"what calls foo", "code_callers", "name=foo"},
      {"find callers of foo in the codebase", "code_callers", "name=foo"},
      {"is it safe to delete Foo.bar", "code_impact", "name=Foo.bar"},
      {"how does /api/users/:id work", "code_route_trace", "route=/api/users/:id"},
      {"who uses user", std::nullopt, ""},
      {"where uses Session", "code_type_usages", "name=Session"},
      {"where is DATABASE_URL set", "code_env", "name=DATABASE_URL"},
      {"where is Database_url set", std::nullopt, ""},
      {"find all references to \"token\" in the codebase", "code_grep", "pattern=\"token\""},
      {"  show me the parseConfig function \t", "code_get", "name=parseConfig"},
      {"find dead code", "code_dead", ""},
      {" \t\n", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto match = intent::classify_intent(c.prompt);
    // Fatal on a mismatch, because both optionals are dereferenced below once a match is known to
    // exist.
    ASSERT_EQ(match.has_value(), c.tool.has_value()) << c.prompt;
    if (!match) continue;
    EXPECT_EQ(match->tool, *c.tool) << c.prompt;
    if (c.param.empty()) {
      EXPECT_TRUE(match->params.empty()) << c.prompt;
    } else {
      const auto eq = c.param.find('=');
      // A parameter that is absent reads as an empty string here, so it shows up as a failed
      // comparison and not as an exception.
      EXPECT_EQ(match->params.value(c.param.substr(0, eq), ""), c.param.substr(eq + 1)) << c.prompt;
    }
  }
}

// The confidence is the evidence for the captured argument: what the graph
// holds when it is asked, the word's shape otherwise. The prompt hook's
// directive (0.9 and up) must never send an agent after "this".
TEST(ClassifyIntent, ConfidenceFollowsTheEvidenceForTheArgument) {
  // Stands in for the graph and knows just two names. Other words count as looked up and not
  // found.
  const auto graph = [](std::string_view word) { return word == "processPayment" || word == "parse"; };
  struct Case {
    std::string prompt;
    bool with_graph;
    std::string name;
    float confidence;
  };
  // With a graph, a known name scores 1.0 and an unknown one 0.5, however much it looks like code:
  // `renderTable`. Without a graph the shape decides: `load_all` and `Foo.bar` get 1.0, the plain
  // word `parse` 0.9. Words like "this" and "it" stay at 0.3 either way.
  const std::vector<Case> cases = {
      {"who calls processPayment", true, "processPayment", 1.0f},
      {"who calls parse", true, "parse", 1.0f},
      {"what calls this function parse", true, "parse", 0.9f},
      {"what calls this?", true, "this", 0.3f},
      {"who calls renderTable", true, "renderTable", 0.5f},
      {"who calls processPayment", false, "processPayment", 1.0f},
      {"is it safe to delete Foo.bar", false, "Foo.bar", 1.0f},
      {"who calls load_all", false, "load_all", 1.0f},
      {"who calls parse", false, "parse", 0.9f},
      {"what calls this?", false, "this", 0.3f},
      {"what calls it", false, "it", 0.3f},
  };
  for (const Case& c : cases) {
    auto match = c.with_graph ? intent::classify_intent(c.prompt, graph) : intent::classify_intent(c.prompt);
    ASSERT_TRUE(match) << c.prompt;
    EXPECT_EQ(match->params.value("name", ""), c.name) << c.prompt;
    EXPECT_EQ(match->confidence, c.confidence) << c.prompt << (c.with_graph ? " (graph)" : "");
  }
  // A route and a quoted pattern are what they look like.
  EXPECT_EQ(intent::classify_intent("how does /api/users/:id work")->confidence, 1.0f);
  EXPECT_EQ(intent::classify_intent("find all references to \"token\" in the codebase")->confidence, 1.0f);
  EXPECT_EQ(intent::classify_intent("find dead code")->confidence, 0.9f);
  // Through the tool, the answer names the lower confidence.
  auto answered = handle_intent_classify(json{{"prompt", "what calls this?"}}, graph);
  ASSERT_TRUE(answered) << answered.error();
  // The float 0.3 widened to double would print as 0.30000001192092896, so the tool has to shorten
  // the number before writing it.
  EXPECT_EQ(*answered, R"({"tool":"code_callers","params":{"name":"this"},"confidence":0.3,"reason":"you asked for callers"})");
}

TEST(ClassifyIntent, AnEmbeddingRequestIsNotedOnceAndUsesTheTemplates) {
  ::setenv("CV_INTENT_CLASSIFIER", " Embed ", 1);
  ::testing::internal::CaptureStderr();
  // The variable's value has spaces and a capital letter and must still be read as "embed". Two
  // calls are made to show that the notice is printed only for the first.
  auto first = intent::classify_intent("who calls a_b");
  auto second = intent::classify_intent("who calls c_d");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ::unsetenv("CV_INTENT_CLASSIFIER");
  // The assertions come after the capture has ended and the variable is unset, so a failure here
  // cannot leave either behind for later tests.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->params["name"], "c_d");
  EXPECT_EQ(printed,
            "cvn: CV_INTENT_CLASSIFIER=embed requested but this build was compiled without the `embed` feature — "
            "using pattern classifier.\n");
}

}  // namespace
}  // namespace handlers_core
