// The prompt tools over a tool table whose lookups are counted stubs: the
// slots are filled in order and only when present, each lookup once, and
// the pipeline's step texts, errors and references are exact.
#include "tools/memory/prompt_tools.h"

#include <map>

#include <gtest/gtest.h>

#include "records/tool_use_directive.h"
#include "tools/memory/memory_state.h"

namespace {

using nlohmann::json;

// GoogleTest builds a new fixture object for each test, so the counts start empty. Within one test
// they add up over successive calls, which matters wherever a test renders more than once.
class PromptTools : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"code_get", "code_callers", "code_callees", "code_related"}) {
      // Capturing `tool` by value copies a pointer to a string literal, which stays valid after
      // the loop ends. Capturing `this` ties the handlers to the fixture that owns the table.
      table_.set_handler(tool, [this, tool](mcp::McpServerState&, const json& arguments, mcp::RequestContext&) {
        ++calls_[tool];
        // Absent keys fall back to empty strings. The reply then spells out the lookup it answers:
        // name `run` with section `signature` gives `<code_get:run/signature>`, and without a
        // section `<code_get:run>`.
        const std::string name = arguments.value("name", "");
        const std::string section = arguments.value("section", "");
        return mcp::ToolResult(std::string("<") + tool + ":" + name + (section.empty() ? "" : "/" + section) + ">");
      });
    }
    // This lookup fails on purpose, after counting itself, so tests can see both that it was tried
    // and how its error text ends up in a rendering.
    table_.set_handler("code_test_for", [this](mcp::McpServerState&, const json&, mcp::RequestContext&) {
      ++calls_["code_test_for"];
      return mcp::ToolResult(std::unexpected("rg is missing"));
    });
  }
  mcp::ToolResult component(const json& arguments) {
    auto context = mcp::RequestContext::unlimited();
    return handlers_prompt::code_prompt_component(table_, memory_.state(), arguments, context);
  }
  mcp::ToolResult pipeline(const json& arguments) {
    auto context = mcp::RequestContext::unlimited();
    return handlers_prompt::code_prompt_pipeline(table_, memory_.state(), arguments, context);
  }

  memory_testing::MemoryState memory_;
  mcp::ToolTable table_;
  // A key appears only once its tool has been called, because operator[] creates it at zero before
  // the increment. Comparing the whole map therefore also proves that no other stub ran.
  std::map<std::string, int> calls_;
};

TEST_F(PromptTools, WriteTestsLooksUpEachOfItsSlotsOnceAndNothingElse) {
  auto rendered = component({{"name", "write_tests"}, {"target", "parse"}});
  ASSERT_TRUE(rendered) << rendered.error();
  EXPECT_EQ(calls_, (std::map<std::string, int>{{"code_callers", 1}, {"code_get", 1}, {"code_test_for", 1}}));
  EXPECT_TRUE(rendered->starts_with(records::TOOL_USE_DIRECTIVE));
  // The view points into the string held by `rendered`, which must outlive it. Skipping the
  // directive lets the body be compared from its first heading.
  const std::string_view body = std::string_view(*rendered).substr(records::TOOL_USE_DIRECTIVE.size());
  // A failed lookup does not fail the component: its error becomes the text `(no tests found: rg
  // is missing)` in the slot, and rendering carries on.
  EXPECT_TRUE(body.starts_with("## Write tests for `parse`\n\n### Function under test\n<code_get:parse>\n\n"
                               "### How it's used in practice\n<code_callers:parse>\n\n"
                               "### Existing tests that cover it (if any)\n(no tests found: rg is missing)\n"))
      << body;
  EXPECT_EQ(rendered->find("{{"), std::string::npos);
}

// The two slots use the same tool but differ in the `section` argument, so they count as separate
// lookups and the expected total is 2.
TEST_F(PromptTools, SignatureAndBodyAreTwoLookupsOfCodeGet) {
  auto rendered = component({{"name", "refactor_safely"}, {"target", "run"}});
  ASSERT_TRUE(rendered);
  EXPECT_NE(rendered->find("### Current signature\n<code_get:run/signature>\n"), std::string::npos);
  EXPECT_NE(rendered->find("### Current body\n<code_get:run>\n"), std::string::npos);
  EXPECT_EQ(calls_["code_get"], 2);
  // fix_bug names its target five times; all are filled.
  auto fix = component({{"name", "fix_bug"}, {"target", "Zed"}});
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->find("{{target}}"), std::string::npos);
}

TEST_F(PromptTools, ComponentArgumentErrors) {
  // Arguments that are not an object take the same path as an object without `name`.
  EXPECT_EQ(component(json::array()).error(), "Missing 'name' parameter");
  // An empty target (a shell's unset variable) is as good as none.
  for (const json& target : {json(), json(""), json(" \t\n"), json(7)}) {
    json arguments = {{"name", "explain_function"}};
    // The null entry stands for a target that is left out altogether; the others cover an empty
    // string, pure whitespace and a value that is not a string.
    if (!target.is_null()) arguments["target"] = target;
    EXPECT_EQ(component(arguments).error(), "Missing 'target' parameter") << target.dump();
  }
  // Names match case-sensitively. The message lists the components in a fixed order, so adding or
  // reordering one changes this text.
  EXPECT_EQ(component({{"name", "Explain_Function"}, {"target", "x"}}).error(),
            "Unknown component 'Explain_Function'. Available: refactor_safely, write_tests, explain_function, "
            "audit_dead_code, summarize_pr_impact, fix_bug, document_function, review_diff, migrate_callers");
  // None of the rejected calls above reached a lookup, so arguments are checked before the table
  // is used.
  EXPECT_TRUE(calls_.empty());
}

TEST_F(PromptTools, ListingNamesNineComponentsAndFourChains) {
  const std::string listing = handlers_prompt::code_prompt_components();
  EXPECT_TRUE(listing.starts_with(
      "# Prompt components\n\nReady-made prompt templates that auto-fill from the code graph.\n\n## `refactor_safely`\n"
      "Refactor a function without breaking its callers. Auto-fills signature, body, and the call sites that must "
      "keep working.\n\n**Inputs:** target\n\n"));
  EXPECT_NE(listing.find("## `safe_refactor`\nUnderstand, refactor without breaking callers, then re-test — the full "
                         "safe-change loop in one call.\n\n**Chain:** explain_function → refactor_safely → write_tests\n\n"),
            std::string::npos);
  EXPECT_TRUE(listing.ends_with("Build your own chain: `code_prompt_pipeline(spec={…})` — see the tool's schema.\n"));
  std::size_t headings = 0;
  // Searching from `at + 1` moves past the current match. The leading newline ties matches to line
  // starts, and the nine components plus four chains give 13.
  for (std::size_t at = listing.find("\n## `"); at != std::string::npos; at = listing.find("\n## `", at + 1)) ++headings;
  EXPECT_EQ(headings, 13u);
}

TEST_F(PromptTools, PresetRendersEachStepUnderItsHeading) {
  // One `target` under `args` serves all three steps of the preset, although none of them is given
  // an input here.
  auto output = pipeline({{"preset", "safe_refactor"}, {"args", {{"target", "parse"}}}});
  ASSERT_TRUE(output) << output.error();
  EXPECT_TRUE(output->starts_with("# Pipeline output\n\n## Step 1 — `explain_function`\n\n" +
                                  std::string(records::TOOL_USE_DIRECTIVE)));
  EXPECT_NE(output->find("\n\n---\n\n## Step 2 — `refactor_safely`\n\n"), std::string::npos);
  EXPECT_NE(output->find("\n\n---\n\n## Step 3 — `write_tests`\n\n"), std::string::npos);
  // The separator follows the last step too, so it is a terminator rather than something placed
  // only between steps.
  EXPECT_TRUE(output->ends_with("\n\n---\n\n"));
}

TEST_F(PromptTools, PipelineErrorsAreExact) {
  // Some cases fix precedence: an unknown preset is an error even when a usable spec comes with
  // it. A target of 42 or a single blank counts as missing, as it does for a single component.
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"preset", "safe_refactor"}}, "Step 1 (explain_function) missing required 'target' input"},
      {{{"preset", "ship_pr"}, {"args", {{"target", 42}}}}, "Step 1 (refactor_safely) missing required 'target' input"},
      {{{"preset", "ship_pr"}, {"args", {{"target", " "}}}}, "Step 1 (refactor_safely) missing required 'target' input"},
      {{{"preset", "nope"}, {"spec", {{"steps", json::array({{{"component", "fix_bug"}}})}}}},
       "Unknown preset 'nope'. Available: understand_then_test, safe_refactor, ship_pr, diagnose_bug"},
      {{{"spec", {{"steps", json::array()}}}}, "Pipeline has no steps"},
      {{{"spec", json::object()}}, "Invalid pipeline spec: missing field `steps`. Expected { steps: [...] }"},
      {json::object(), "Missing 'spec' or 'preset' parameter (spec is an object with a 'steps' array)"},
      {{{"spec", {{"steps", json::array({{{"component", "fix_bug"}}})}}}}, "Step 1 (fix_bug) missing required 'target' input"},
      {{{"spec", {{"steps", json::array({{{"component", "nope"}}})}}}}, "Step 1 references unknown component 'nope'"},
  };
  for (const auto& [arguments, error] : cases) {
    auto output = pipeline(arguments);
    // A fatal assertion is needed because error() may only be read when the call failed; it also
    // ends the loop at the first case that succeeds.
    ASSERT_FALSE(output) << arguments.dump();
    EXPECT_EQ(output.error(), error) << arguments.dump();
  }
}

TEST_F(PromptTools, StepsReferToArgsAndToSavedOutputs) {
  // A number as preset is no preset: the steps given under `spec` run.
  // `inputs` is the key the tool's schema documents.
  auto output = pipeline({{"preset", 7},
                          {"args", {{"who", "alpha"}}},
                          {"spec",
                           {{"steps", json::array({{{"component", "review_diff"}, {"inputs", {{"target", "$args.who"}}}, {"save_as", "first"}},
                                                   {{"component", "review_diff"}, {"inputs", {{"target", "$steps.first"}}}}})}}}});
  ASSERT_TRUE(output) << output.error();
  EXPECT_NE(output->find("## Review the change to `alpha`"), std::string::npos);
  // The second step's target is the whole first rendering.
  EXPECT_NE(output->find("## Review the change to `" + std::string(records::TOOL_USE_DIRECTIVE)), std::string::npos);

  // A reference to a name that was not saved is reported as a missing target of the step using it,
  // here step 2, and is not rendered as literal text. Step 1 is valid, so the error can only come
  // from the lookup of `frist`.
  auto misspelt = pipeline({{"spec", {{"steps", json::array({{{"component", "review_diff"}, {"inputs", {{"target", "x"}}}, {"save_as", "first"}},
                                                             {{"component", "fix_bug"}, {"inputs", {{"target", "$steps.frist"}}}}})}}}});
  EXPECT_EQ(misspelt.error(), "Step 2 (fix_bug) missing required 'target' input");
}

TEST_F(PromptTools, PipelineSizeIsBoundedBeforeAnyLookupRuns) {
  // Ten thousand steps are refused whole, before a single lookup.
  json many = json::array();
  for (int i = 0; i < 10000; ++i) many.push_back({{"component", "fix_bug"}, {"inputs", {{"target", "x"}}}});
  auto refused = pipeline({{"spec", {{"steps", many}}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Pipeline has 10000 steps; at most 16 run in one call");
  // This has to be checked before the runs below, since the counts are not reset within a test.
  EXPECT_TRUE(calls_.empty());

  // Sixteen steps that each take the previous text as target would grow by
  // a factor of the template's target count per step: the chain stops with
  // a clear error and no partial output.
  json feeding = json::array({{{"component", "review_diff"}, {"inputs", {{"target", "seed"}}}, {"save_as", "last"}}});
  for (int i = 1; i < 16; ++i)
    feeding.push_back({{"component", "review_diff"}, {"inputs", {{"target", "$steps.last"}}}, {"save_as", "last"}});
  auto stopped = pipeline({{"spec", {{"steps", feeding}}}});
  ASSERT_FALSE(stopped);
  // The step number is left open because it depends on the length of the template; only the
  // component and the byte limit are fixed.
  EXPECT_TRUE(stopped.error().starts_with("Step ")) << stopped.error();
  EXPECT_NE(stopped.error().find("(review_diff) would make the pipeline output larger than 1048576 bytes"),
            std::string::npos)
      << stopped.error();

  // Sixteen ordinary steps still run.
  json sixteen = json::array();
  // Exactly 16 steps must pass, which makes the limit inclusive. The targets are constant, so the
  // output grows by a similar amount per step and stays under the size limit.
  for (int i = 0; i < 16; ++i) sixteen.push_back({{"component", "fix_bug"}, {"inputs", {{"target", "x"}}}});
  auto ran = pipeline({{"spec", {{"steps", sixteen}}}});
  ASSERT_TRUE(ran) << ran.error();
  // Finding the heading of the last step shows that the chain ran to its end.
  EXPECT_NE(ran->find("## Step 16 — `fix_bug`"), std::string::npos);
}

}  // namespace
