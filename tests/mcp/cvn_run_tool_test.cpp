// The script tool's handler over a real tool table: host calls reach the
// table's handlers through the dispatcher with the script's arguments, their
// text comes back shaped for the script (structured output byte for byte),
// tool errors and refusals end the script, and the `code` argument is
// checked before anything runs.
#include "mcp/code_mode/cvn_run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/code_mode/tool_table_host.h"

namespace {

using nlohmann::json;

struct ScriptToolFixture : ::testing::Test {
  mcp::ToolTable tools;
  mcp::McpServerState state;
  mcp::RequestContext context = mcp::RequestContext::unlimited();
  std::vector<std::pair<std::string, json>> handled;
  std::vector<std::string> captured;

  void SetUp() override {
    // Key order and number spelling that a re-serialisation would change.
    handle("code_search", R"({"zeta":1,"alpha":[1.50,2]})");
    handle("code_callers", "2 callers: main, run");
    handle("code_grep", R"("quoted")");
    handle("code_build", "built");
    tools.set_handler("code_dead", [](mcp::McpServerState&, const json&, mcp::RequestContext&) -> mcp::ToolResult {
      return std::unexpected("graph not indexed");
    });
  }

  void handle(const std::string& name, std::string output) {
    tools.set_handler(name, [this, name, output](mcp::McpServerState&, const json& args, mcp::RequestContext&) {
      handled.emplace_back(name, args);
      return mcp::ToolResult(output);
    });
  }

  mcp::ToolResult run(const json& arguments) {
    mcp::CaptureToolCall capture = [this](mcp::McpServerState&, std::string_view tool, const json&, std::uint64_t) {
      captured.emplace_back(tool);
    };
    return mcp::handle_cvn_run(tools, capture, state, arguments, context);
  }
  mcp::ToolResult run_code(const std::string& code) { return run(json{{"code", code}}); }
};

TEST_F(ScriptToolFixture, ChainsHostCallsThroughTheDispatcher) {
  const auto result = run_code(
      "const found = cvn.code.search({ query: 'parse', limit: 3 });\n"
      "const callers = cvn.call('code_callers', { name: Object.keys(found)[0] });\n"
      "return { keys: Object.keys(found), alpha: found.alpha, callers, grep: cvn.code.grep() };");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, R"({"keys":["zeta","alpha"],"alpha":[1.5,2],"callers":"2 callers: main, run","grep":"\"quoted\""})");
  ASSERT_EQ(handled.size(), 3u);
  EXPECT_EQ(handled[0].second, json::parse(R"({"query":"parse","limit":3})"));
  EXPECT_EQ(handled[1], (std::pair<std::string, json>{"code_callers", json{{"name", "zeta"}}}));
  EXPECT_EQ(handled[2].second, json::object());
  EXPECT_EQ(captured, (std::vector<std::string>{"code_search", "code_callers", "code_grep"}));
  // The raw host function hands the script the tool's text as it stands.
  EXPECT_EQ(*run_code("return __cvn_call('code_search', '{}')"), R"("{\"zeta\":1,\"alpha\":[1.50,2]}")");
}

TEST_F(ScriptToolFixture, ToolErrorsAndRefusalsEndTheScript) {
  EXPECT_EQ(run_code("return cvn.code.dead()").error(), "cvn_run: JS error: tool code_dead failed: graph not indexed");
  EXPECT_EQ(run_code("return cvn.code.build()").error(),
            "cvn_run: JS error: tool code_build failed: " + mcp::not_available_in_code_mode("code_build"));
  EXPECT_EQ(run_code("return cvn.call('code_exec', {})").error(),
            "cvn_run: JS error: tool code_exec failed: " + mcp::not_available_in_code_mode("code_exec"));
  EXPECT_EQ(run_code("return cvn.call('cvn_run', { code: '1' })").error(),
            "cvn_run: JS error: tool cvn_run failed: cvn_run cannot be called from inside cvn_run");
  // Neither a refused call nor a failed one ran anything or was recorded.
  EXPECT_TRUE(handled.empty());
  EXPECT_TRUE(captured.empty());
  // A read-only tool whose family is not built throws its fixed text.
  EXPECT_EQ(run_code("return cvn.code.overview()").error(),
            "cvn_run: JS error: tool code_overview failed: " +
                mcp::not_built_text("code_overview", mcp::ToolSubsystem::Navigation));
}

TEST_F(ScriptToolFixture, ChecksTheCodeArgumentFirst) {
  for (const json& arguments : {json(nullptr), json::array({"return 1"}), json::object(), json{{"code", 1}},
                                json{{"script", "return 1"}}}) {
    EXPECT_EQ(run(arguments).error(), "cvn_run requires 'code' (string)") << arguments.dump();
  }
  EXPECT_EQ(run_code(" \n\t\n ").error(), "cvn_run: code is empty");
  EXPECT_EQ(*run_code("return 1"), "1");
  EXPECT_EQ(*run_code("const unused = 1;"), "null");
  EXPECT_EQ(*run_code("\n  return 'a' // trailing comment"), "\"a\"");
}

TEST_F(ScriptToolFixture, SandboxFailuresAreNamedAndTheNextScriptRuns) {
  sandbox::SandboxLimits quick = sandbox::kScriptToolLimits;
  quick.time_limit = std::chrono::milliseconds(200);
  EXPECT_EQ(mcp::handle_cvn_run(tools, {}, state, json{{"code", "for (;;) {}"}}, context, quick).error(),
            "cvn_run: timeout after 200ms");
  EXPECT_EQ(run_code("let s = 'x'; for (;;) s += s;").error(), "cvn_run: memory limit exceeded");
  const std::string deep = run_code("const down = (n) => down(n + 1) + 1; return down(0);").error();
  EXPECT_EQ(deep.rfind("cvn_run: JS error: ", 0), 0u) << deep;
  EXPECT_NE(deep.find("stack overflow"), std::string::npos) << deep;
  EXPECT_EQ(*run_code("return [1, 2].map((n) => n * 2)"), "[2,4]");
}

}  // namespace
