// The tool call pipeline and the dispatcher: routing, the not-built
// answers, suggestions for unknown names, the byte cap, accounting, the
// call log and the session warning.
#include "mcp/tool_call.h"

#include <gtest/gtest.h>

#include "mcp/output_cap.h"
#include "mcp/startup_answers.h"

namespace {

// Exercises tool calls at two levels: dispatch goes straight to dispatch_tool with an empty table
// and fresh state, so it sees routing and error texts alone, while Pipeline goes through
// call_tool, which adds hooks, session accounting and the JSON answer. Handlers are lambdas set on
// the table by each test. A handler's error text becomes the error of the call, except for the
// graph's waiting text, which comes back as a normal answer.
mcp::ToolResult dispatch(const std::string& name) {
  mcp::ToolTable table;
  mcp::McpServerState state;
  auto context = mcp::RequestContext::unlimited();
  return mcp::dispatch_tool(table, state, name, nullptr, context);
}

TEST(ToolTable, HoldsTheFullTableAndTheSuggestionList) {
  mcp::ToolTable table;
  EXPECT_EQ(table.size(), 128u);
  EXPECT_EQ(mcp::known_tool_names().size(), 80u);
  // cvn_run has no row in the table; call_tool reaches it through its own hook instead. Lookup is
  // also case-sensitive, and a handler can be set only for a name the table already has.
  EXPECT_EQ(table.find("cvn_run"), nullptr);
  EXPECT_EQ(table.find("CODE_GET"), nullptr);
  EXPECT_FALSE(table.set_handler("not_a_tool", {}));
}

TEST(Dispatcher, EveryTableNameFailsWithItsNotBuiltText) {
  for (const auto& row : mcp::tool_table_rows()) {
    auto result = dispatch(std::string(row.name));
    ASSERT_FALSE(result.has_value()) << row.name;
    // The expected text is built from the row itself, so a new row is covered without touching
    // this test; the literal below pins the wording once.
    EXPECT_EQ(result.error(), mcp::not_built_text(row.name, row.subsystem));
  }
  EXPECT_EQ(dispatch("code_agenda").error(),
            "code_agenda is not available in this build yet: the agenda tools are not built.");
}

TEST(Dispatcher, UnknownNamesGetTheNearestSuggestionOrTheHint) {
  const std::string hint =
      " — try `cvn.call('code_grep', ...)` or check the cvn_run description for the full wrapper list";
  struct Case {
    std::string name;
    std::string expected;
  };
  // The name is echoed exactly as it came, which is why " code_get" gives two spaces after the
  // colon. A small slip gets a suggestion, but another letter case does not: "CODE_GET" ends with
  // the hint.
  for (const auto& c : std::vector<Case>{
           {"code_serch", "Unknown tool: code_serch (did you mean `code_search`?)"},
           {"code_ty", "Unknown tool: code_ty (did you mean `code_toc`?)"},
           {"code_x", "Unknown tool: code_x (did you mean `code_get`?)"},
           {" code_get", "Unknown tool:  code_get (did you mean `code_get`?)"},
           {"code_plan_wai", "Unknown tool: code_plan_wai" + hint},
           {"", "Unknown tool: " + hint},
           {"CODE_GET", "Unknown tool: CODE_GET" + hint},
       }) {
    auto result = dispatch(c.name);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST(OutputCap, CutsAtTheLastLineBreakOrCharacterBoundary) {
  // The text is 30 bytes: four lines of 5 with their breaks, then ten letters. The first 20 bytes
  // end with the fourth line break, at offset 19, so 19 are shown and that break is left out of
  // the count.
  EXPECT_EQ(mcp::apply_output_cap("aaaa\nbbbb\ncccc\ndddd\neeeeeeeeee", 20),
            "aaaa\nbbbb\ncccc\ndddd\n\n--- OUTPUT TRUNCATED (19 chars shown of 30) --- Use more specific queries to reduce output.");
  EXPECT_EQ(mcp::apply_output_cap("abcdefghij", 10), "abcdefghij");
  // "é" is two bytes; a cap of 4 falls inside the second one.
  EXPECT_TRUE(mcp::apply_output_cap("abcéé", 4).starts_with("abc\n\n--- OUTPUT TRUNCATED (3 chars shown of 7; its last line is cut after 3 of its 7 bytes)"));
}

// Keeps state, table and hooks together for the length of a test, so that token totals and the log
// add up over several calls; only the request context is new for each call.
struct Pipeline {
  mcp::McpServerState state;
  mcp::ToolTable table;
  mcp::ToolCallHooks hooks;
  mcp::MethodResult call(const nlohmann::json& params) {
    auto context = mcp::RequestContext::unlimited();
    return mcp::call_tool(state, table, hooks, params, context);
  }
};

TEST(CallTool, AccountsLogsAndWarnsOncePastTheLimit) {
  Pipeline p;
  p.state.session_token_warn = 10;
  // One token per byte makes the sums plain: each 8-byte answer counts 8, so the first call stays
  // under the limit of 10 and the second brings the session to 16 and adds the warning.
  p.hooks.count_tokens = [](std::string_view text) { return text.size(); };
  nlohmann::json seen;
  p.table.set_handler("code_overview", [&](mcp::McpServerState&, const nlohmann::json& arguments, mcp::RequestContext&) -> mcp::ToolResult {
    seen = arguments;
    return std::string("12345678");
  });
  auto first = p.call({{"name", "code_overview"}});
  ASSERT_TRUE(first.has_value());
  // A call without "arguments" hands the handler an empty object, not null.
  EXPECT_EQ(seen, nlohmann::json::object());
  EXPECT_EQ((*first)["content"][0]["text"], "12345678");
  auto second = p.call({{"name", "code_overview"}, {"arguments", {{"c", 1}, {"a", 2}, {"b", 3}, {"d", 4}}}});
  EXPECT_EQ((*second)["content"][0]["text"],
            "12345678\n\n[session: 16 tokens, 2 calls — code_checkpoint(action=\"save\") then /clear to free context]");
  const mcp::ToolCallLog log = p.state.sessions.account(0).tool_calls;
  ASSERT_EQ(log.recent().size(), 2u);
  EXPECT_EQ(log.recent()[0].arg_keys, "");
  // The JSON object holds its keys sorted, and the log takes the first three: c, a, b, d becomes
  // "a, b, c" and d is dropped.
  EXPECT_EQ(log.recent()[1].arg_keys, "a, b, c");
  // The logged count is that of the handler's 8 bytes; the warning appended to the answer is not
  // part of it.
  EXPECT_EQ(log.recent()[1].tokens, 8u);
}

// A day's calls keep no list of every call: each tool's totals in the
// order tools were first called, and the last ten calls.
TEST(CallTool, TheSessionLogKeepsTotalsAndTheLastCallsOnly) {
  mcp::ToolCallLog log;
  // The token count of each call is its index, so totals and the kept tail can be worked out:
  // multiples of 3 below 50,000 number 16,667, and the last ten calls carry 49,990 to 49,999.
  for (std::uint64_t i = 0; i < 50'000; ++i) log.add({i % 3 == 0 ? "code_get" : "code_search", "name", i});
  ASSERT_EQ(log.totals().size(), 2u);
  EXPECT_EQ(log.totals()[0].tool, "code_get");
  EXPECT_EQ(log.totals()[0].count, 16'667u);
  EXPECT_EQ(log.totals()[1].count, 33'333u);
  // The product, 2,499,950,000, still fits a 32-bit unsigned value; a much larger loop count would
  // wrap before the division.
  EXPECT_EQ(log.totals()[0].tokens + log.totals()[1].tokens, 50'000u * 49'999u / 2);
  ASSERT_EQ(log.recent().size(), mcp::ToolCallLog::kRecentCalls);
  EXPECT_EQ(log.recent().front().tokens, 49'990u);
  EXPECT_EQ(log.recent().back().tokens, 49'999u);
}

TEST(CallTool, HandlerErrorTextEndsTheCallAndCvnRunNeedsItsHook) {
  Pipeline p;
  p.table.set_handler("code_get", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    return std::unexpected(std::string("no such symbol"));
  });
  EXPECT_EQ(p.call({{"name", "code_get"}}).error(), "no such symbol");
  // A call that ends in a handler error is not counted in the session.
  EXPECT_EQ(p.state.sessions.account(0).calls, 0u);
  EXPECT_EQ(p.call({{"name", "cvn_run"}}).error(), "Unknown tool: cvn_run");
  p.hooks.cvn_run = [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult { return "ran"; };
  EXPECT_EQ((*p.call({{"name", "cvn_run"}}))["content"][0]["text"], "ran");
}

TEST(CallTool, AWaitForTheGraphsCopiesIsAnAnswerNotAFailure) {
  Pipeline p;
  p.table.set_handler("code_search", [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
    // The handler reports the wait as an error, and call_tool has to recognise this text and turn
    // it into content.
    return std::unexpected(mcp::copies_building_text(4));
  });
  const mcp::MethodResult answer = p.call({{"name", "code_search"}, {"arguments", {{"query", "x"}}}});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const std::string text = (*answer)["content"][0]["text"];
  EXPECT_TRUE(text.starts_with("The graph is still loading")) << text;
  EXPECT_NE(text.find("4 s so far"), std::string::npos) << text;
  // Passes when "isError" is absent as well as when it is false.
  EXPECT_FALSE(answer->value("isError", false));
}

}  // namespace
