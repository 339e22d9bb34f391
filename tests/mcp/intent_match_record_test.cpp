// The classifier's answer as the `intent_classify` tool returns it.
#include "mcp/intent_match_record.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(IntentMatchText, AllFourKeysInOrderWithShortestConfidenceAndSortedParams) {
  nlohmann::json params;
  params["route"] = "/a";
  params["name"] = "handle";
  // The confidence is a float: widened to double, 0.9f would print as 0.8999999761581421, so the
  // expected 0.9 needs digits chosen for the float itself.
  mcp::IntentMatch match{"code_callers", params, 0.9f, "you asked for callers"};
  EXPECT_EQ(mcp::intent_match_text(match),
            R"({"tool":"code_callers","params":{"name":"handle","route":"/a"},"confidence":0.9,"reason":"you asked for callers"})");
}

TEST(IntentMatchText, NoMatchIsNullAndANonFiniteConfidenceIsNull) {
  EXPECT_EQ(mcp::intent_match_text(std::nullopt), "null");
  // JSON has no infinity, so the value becomes null while its key stays; empty params and an empty
  // reason keep their keys too.
  mcp::IntentMatch match{"code_grep", nlohmann::json::object(), INFINITY, ""};
  EXPECT_EQ(mcp::intent_match_text(match), R"({"tool":"code_grep","params":{},"confidence":null,"reason":""})");
  // A whole confidence keeps its fraction: 1.0, not 1.
  match.confidence = 1.0f;
  EXPECT_EQ(mcp::intent_match_text(match), R"({"tool":"code_grep","params":{},"confidence":1.0,"reason":""})");
}

}  // namespace
