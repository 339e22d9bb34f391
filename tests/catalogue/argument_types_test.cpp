// A required text argument of the wrong type is named with the type the
// tool expects (the dispatcher asks when the tool refused the call);
// everything else is left to the handler's own reading.
#include "catalogue/argument_types.h"

#include <gtest/gtest.h>

namespace {

TEST(ArgumentTypes, RequiredTextArgumentsOfAnotherTypeSayWhatWasExpected) {
  struct Case {
    std::string tool;
    nlohmann::json arguments;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"code_search", {{"query", 5}}, "Invalid 'query' argument: expected a string, got integer `5`"},
      {"code_search", {{"query", {{"a", 1}}}}, "Invalid 'query' argument: expected a string, got map"},
      {"code_search", {{"query", true}}, "Invalid 'query' argument: expected a string, got boolean `true`"},
      {"code_error_context", {{"file", nlohmann::json::array()}, {"line", 3}},
       "Invalid 'file' argument: expected a string, got sequence"},
      {"code_search", {{"query", "x"}, {"limit", "ten"}}, std::nullopt},  // optional: the handler's to read
      {"code_search", {{"query", nullptr}}, std::nullopt},                // absent: the handler says missing
      {"code_search", nlohmann::json::object(), std::nullopt},
      {"deliberation_opinion", {{"confidence", "high"}}, std::nullopt},  // not a text: the handler defaults it
      {"no_such_tool", {{"query", 5}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments.dump());
    EXPECT_EQ(mcp::required_argument_type_error(c.tool, c.arguments), c.refusal);
  }
}

}  // namespace

namespace {

nlohmann::json json(const char* text) { return nlohmann::json::parse(text); }

// Before any handler runs, every listed argument whose value has a type
// its schema does not allow is refused, so a handler never passes over a
// "10" for its default in silence.
TEST(ArgumentTypes, EveryArgumentOfAnUndeclaredTypeIsRefusedBeforeTheHandler) {
  struct Case {
    std::string tool;
    nlohmann::json arguments;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"code_search", {{"query", "x"}, {"limit", "10"}}, "Invalid 'limit' argument: expected an integer, got string \"10\""},
      {"code_get", {{"name", "f"}, {"verbose", "true"}}, "Invalid 'verbose' argument: expected a boolean, got string \"true\""},
      {"code_knowledge", {{"action", "save"}, {"links", "a.py"}}, "Invalid 'links' argument: expected an array, got string \"a.py\""},
      // The handlers read only integers: any other number would stand for the default.
      {"code_search", {{"query", "x"}, {"limit", 2.0}}, "Invalid 'limit' argument: expected an integer, got floating point `2.0`"},
      {"code_search", {{"query", "x"}, {"limit", 0.5}}, "Invalid 'limit' argument: expected an integer, got floating point `0.5`"},
      {"code_search", {{"query", "x"}, {"limit", 9223372036854775807ULL}}, std::nullopt},
      {"code_search", {{"query", "x"}, {"limit", 9223372036854775808ULL}},
       "Invalid 'limit' argument: 9223372036854775808 is larger than the largest integer, 9223372036854775807"},
      {"code_search", {{"query", "x"}, {"limit", -5}}, std::nullopt},  // a negative limit places no bound
      {"deliberation_opinion", {{"confidence", 0.5}}, std::nullopt},  // a number takes fractions
      {"deliberation_opinion", {{"confidence", 2}}, std::nullopt},
      {"code_search", {{"query", "x"}, {"limit", nullptr}}, std::nullopt},  // absent
      {"doc_get", {{"doc_id", "d"}, {"section", 3}}, std::nullopt},  // a section's number or its heading
      {"doc_get", {{"doc_id", "d"}, {"section", true}},
       "Invalid 'section' argument: expected a string or an integer, got boolean `true`"},
      {"code_search", {{"qurey", 5}}, std::nullopt},  // not listed: the name check's to refuse
      // Elements and fields are held to their declared types.
      {"code_plan_claim", json(R"({"files": [5, "a.py"]})"), "Invalid 'files[0]' argument: expected a string, got integer `5`"},
      {"code_plan_claim", json(R"({"files": ["a.py", null]})"), "Invalid 'files[1]' argument: expected a string, got null"},
      {"code_plan_claim", json(R"({"files": ["a.py", "b.py"]})"), std::nullopt},
      {"code_plan", json(R"({"sub_plans": [{"name": "a", "claimed_files": ["x", 7]}]})"),
       "Invalid 'sub_plans[0].claimed_files[1]' argument: expected a string, got integer `7`"},
      {"code_plan", json(R"({"sub_plans": [{"name": 5}]})"),
       "Invalid 'sub_plans[0].name' argument: expected a string, got integer `5`"},
      {"code_plan", json(R"({"sub_plans": [{"name": "a", "description": null, "zz": 1}]})"), std::nullopt},
      {"code_apply_batch", json(R"({"edits": [{"file": "a.py", "line": "3"}]})"),
       "Invalid 'edits[0].line' argument: expected an integer, got string \"3\""},
      {"code_apply_batch", json(R"({"edits": ["not an edit"]})"),
       "Invalid 'edits[0]' argument: expected an object, got string \"not an edit\""},
      {"code_worktree_conflicts", json(R"({"against": [1, true]})"), std::nullopt},  // no declared type: any value
      {"no_such_tool", {{"limit", "10"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments.dump());
    EXPECT_EQ(mcp::declared_type_error(c.tool, c.arguments), c.refusal);
  }
}

}  // namespace
