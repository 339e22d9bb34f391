// The built `cvn mcp` against the official MCP TypeScript SDK client
// (sdk_client.mjs beside this file, run by node from the committed lock
// file's packages): initialize, tools/list, tools/call, the script tool,
// resources/read and an error answer, with and without code mode. Skips
// only when the SDK is not installed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "mcp/tool_dispatcher.h"
#include "mcp/toon_encoder.h"
#include "support/npm_clients.h"
#include "support/quiet_review.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

const std::filesystem::path kClient = std::filesystem::path(CVN_SOURCE_DIR) / "tests/mcp/sdk_client.mjs";

class SdkClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = testing_support::missing_npm_packages({"@modelcontextprotocol/sdk"})) GTEST_SKIP() << *missing;
    dir.write("project/main.ts", "export const x = 1;\n");
    testing_support::write_quiet_review(project());  // answers compared exactly, without the review's reminder
  }
  std::filesystem::path project() const { return dir.path() / "project"; }

  // What the client saw; fails the test on any protocol error.
  json run_client(std::map<std::string, std::string> env) {
    env["HOME"] = dir.path().string();
    auto output = testing_support::run_node(
        kClient, {testing_support::npm_folder().string(), testing_support::cvn_binary(), project().string()},
        std::move(env));
    if (!output) {
      ADD_FAILURE() << "cannot run node: " << output.error().one_line();
      return json();
    }
    EXPECT_EQ(output->exit_code, 0) << output->stderr_text;
    json seen = json::parse(output->stdout_text, nullptr, false);
    EXPECT_FALSE(seen.is_discarded()) << output->stdout_text << output->stderr_text;
    return seen.is_discarded() ? json() : seen;
  }

  testing_support::TempDir dir;
};

const char* const kOverview =
    "{\"classes\":0,\"edges\":0,\"files\":1,\"functions\":0,\"indexed\":true,\"methods\":0,\"nodes\":1,"
    "\"semantic_search\":\"⚠ Unavailable — run code_embed_index to enable code_semantic_search and "
    "code_similar\",\"structs\":0}";

TEST_F(SdkClient, SpeaksTheProtocolWithTheOfficialClient) {
  const json seen = run_client({{"CV_CODE_MODE_ONLY", "0"}, {"CV_COMPRESS", "none"}});
  EXPECT_EQ(seen["server"], json::parse(R"({"name":"corvane","version":"0.9.183"})"));
  EXPECT_EQ(seen["tools"], 129);
  EXPECT_EQ(seen["names"].back(), "cvn_run");
  // The server indexed the project at start-up: one file, no symbols.
  EXPECT_EQ(seen["call"], json::array({{{"type", "text"}, {"text", kOverview}}}));
  EXPECT_EQ(seen["script"], json::parse(R"([{"type":"text","text":"{\"sum\":2,\"found\":[\"cvn.code.overview\"]}"}])"));
  EXPECT_EQ(seen["resourceStart"], "// Corvane Code Mode — type definitions for cvn_run.");
  EXPECT_EQ(seen["unknownTool"], json::parse(R"({"code":-32603,"message":"MCP error -32603: Unknown tool: no_such_tool"})"));
  // A tool's refusal is an error, never a result.
  EXPECT_EQ(seen["notBuilt"],
            (json{{"code", -32603}, {"message", "MCP error -32603: Missing 'session_id' parameter"}}));
}

// The answer as compression leaves it: under toon the overview's JSON comes
// back in TOON notation.
TEST_F(SdkClient, AnswersAreCompressedAsTheServerIsTold) {
  const json seen = run_client({{"CV_CODE_MODE_ONLY", "0"}, {"CV_COMPRESS", "toon"}});
  const std::string toon = mcp::toon_encode(nlohmann::ordered_json::parse(kOverview));
  EXPECT_NE(toon, kOverview);
  EXPECT_EQ(seen["call"], json::array({{{"type", "text"}, {"text", toon}}}));
}

// Code mode hides what scripts reach; build, test and lint run project
// commands, so scripts cannot, and they stay listed.
TEST_F(SdkClient, ListsTheCodeModeToolsUnderCodeMode) {
  const json seen = run_client({{"CV_CODE_MODE_ONLY", "1"}, {"CV_COMPRESS", "none"}});
  EXPECT_EQ(seen["tools"], 47);
  EXPECT_EQ(seen["names"].front(), "code_switch_project");
  EXPECT_EQ(seen["names"].back(), "cvn_run");
  for (const char* kept : {"code_quick", "code_build", "code_test", "code_lint"})
    EXPECT_NE(std::ranges::find(seen["names"], json(kept)), seen["names"].end()) << kept;
}

}  // namespace
