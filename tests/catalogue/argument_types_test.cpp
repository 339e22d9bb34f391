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
