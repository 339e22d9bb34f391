// The texts of `cvn intent` and the pre-run's runner: call texts, the cut of
// a long tool text, the allowlist and the `code_get` section.
#include "integration/intent_output.h"

#include <gtest/gtest.h>

#include "integration/intent_preflight.h"

namespace {

using intent::IntentMatch;

TEST(IntentOutput, CallTextsAndTags) {
  EXPECT_EQ(intent::format_call({"code_callers", {{"name", "processPayment"}}, 1.0f, "r"}),
            R"(code_callers(name="processPayment"))");
  EXPECT_EQ(intent::format_call({"code_hotspots", nlohmann::json::object(), 0.9f, "r"}), "code_hotspots()");
  // Arguments that are not an object print as no arguments at all, here the array `[1]`.
  EXPECT_EQ(intent::format_call({"code_x", nlohmann::json::array({1}), 0.9f, "r"}), "code_x()");
  // The json object keeps its keys sorted, so `a` comes out before `b` whatever order they were
  // given in; texts are quoted, numbers are not.
  EXPECT_EQ(intent::format_call({"t", {{"b", 2}, {"a", "x"}}, 1.0f, "r"}), R"(t(a="x", b=2))");
  // A prompt from the command line need not be UTF-8; its text still prints.
  EXPECT_EQ(intent::format_call({"t", {{"name", "a\xff"}}, 1.0f, "r"}), "t(name=\"a\xEF\xBF\xBD\")");

  const IntentMatch seven{"code_get", {{"name", "f"}}, 0.7f, "why"};
  EXPECT_EQ(intent::render_routing_tag(std::nullopt, intent::RoutingMode::Hint, 0.9f), "");
  EXPECT_EQ(intent::render_routing_tag(seven, intent::RoutingMode::None, 0.9f), "");
  // Hint mode stays with the hint even though the match's 0.7 is well above 0.1.
  EXPECT_EQ(intent::render_routing_tag(seven, intent::RoutingMode::Hint, 0.1f),
            R"(<cvn-hint>Likely best tool for this query: code_get(name="f") — why</cvn-hint>)");
  // The match carries 0.7f and the last argument is the same 0.7f: being equal is enough for the
  // directive.
  EXPECT_EQ(intent::render_routing_tag(seven, intent::RoutingMode::DirectiveOrHint, 0.7f),
            R"(<cvn-directive>You MUST start by calling code_get(name="f"). Reason: why. Skip only if the user )"
            R"(explicitly asks for a different approach.</cvn-directive>)");
}

TEST(IntentOutput, ResultBlockCutsAtACharacterBoundary) {
  // Exactly 5000 bytes pass uncut; the limit is inclusive.
  const std::string whole(5000, 'a');
  EXPECT_EQ(intent::format_result_block("code_summary", whole), "<cvn-result tool=\"code_summary\">\n" + whole +
                                                                    "\n</cvn-result>");
  // 4999 ASCII bytes and a three-byte character over bytes 4999..5001:
  // byte 5000 lies inside it, so the cut falls before it.
  const std::string split = std::string(4999, 'a') + "\xE2\x82\xAC" + "tail";
  // The input has 4999 + 3 + 4 = 5006 bytes. With 4999 kept, the three bytes of the split
  // character and the four of `tail` count as dropped: 7.
  EXPECT_EQ(intent::format_result_block("t", split),
            "<cvn-result tool=\"t\">\n" + std::string(4999, 'a') + "…[truncated, 7 more bytes]\n</cvn-result>");
  // 6000 bytes: 5000 kept, 1000 counted.
  EXPECT_EQ(intent::format_result_block("t", std::string(6000, 'b')),
            "<cvn-result tool=\"t\">\n" + std::string(5000, 'b') + "…[truncated, 1000 more bytes]\n</cvn-result>");
}

TEST(PreflightRunner, OnlyAllowlistedToolsAndCodeGetAsSignature) {
  // A tool added to either list fails these counts until they are raised; the loop then checks
  // that the exec list lies within the allowlist.
  ASSERT_EQ(mcp::preflight_allowlist().size(), 20u);
  ASSERT_EQ(intent::exec_preflight_tools().size(), 7u);
  for (std::string_view tool : intent::exec_preflight_tools())
    EXPECT_NE(std::find(mcp::preflight_allowlist().begin(), mcp::preflight_allowlist().end(), tool),
              mcp::preflight_allowlist().end())
        << tool;

  mcp::ToolTable table;
  nlohmann::json seen;
  int calls = 0;
  // `code_impact` gets a handler too, so its refusal below must come from the allowlist and not
  // from a missing handler.
  for (const char* name : {"code_get", "code_impact", "code_summary"}) {
    table.set_handler(name, [&](mcp::McpServerState&, const nlohmann::json& arguments, mcp::RequestContext&) {
      seen = arguments;
      ++calls;
      return mcp::ToolResult("ran");
    });
  }
  mcp::McpServerState state;
  auto context = mcp::RequestContext::unlimited();

  auto refused = mcp::run_preflight_tool(table, state, "code_impact", nlohmann::json::object(), context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "tool 'code_impact' is not in the safe pre-flight allowlist");
  EXPECT_FALSE(mcp::run_preflight_tool(table, state, "Code_Get", nlohmann::json::object(), context));
  // Neither refusal reached a handler: the allowlist is checked before the call, and names match
  // case-sensitively.
  EXPECT_EQ(calls, 0);

  // For `code_get` the section asked for is overwritten, `full` becoming `signature`, while `name`
  // stays.
  EXPECT_EQ(mcp::run_preflight_tool(table, state, "code_get", {{"name", "f"}, {"section", "full"}}, context), "ran");
  EXPECT_EQ(seen, (nlohmann::json{{"name", "f"}, {"section", "signature"}}));
  // Not an object: passed on as it is, for the handler to refuse.
  EXPECT_EQ(mcp::run_preflight_tool(table, state, "code_get", "f", context), "ran");
  EXPECT_EQ(seen, "f");
  // The same `section` passes through untouched for `code_summary`: the rewrite does not apply to
  // each allowed tool.
  EXPECT_EQ(mcp::run_preflight_tool(table, state, "code_summary", {{"section", "full"}}, context), "ran");
  EXPECT_EQ(seen, (nlohmann::json{{"section", "full"}}));
}

}  // namespace
