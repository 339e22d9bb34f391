// The call-graph and project-shape tools as a client meets them: the built
// `cvn mcp` serving the indexed fixture project over its pipes.
#include <cstdlib>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/served_session.h"
#include "tools/navigation/nav_fixture.h"

namespace {

using nlohmann::json;

// Runs the server once for a whole session: it writes the fixture project's graphs, joins an
// initialize request and five tool calls into one input, then checks the answers by request id. Id
// 0 is initialize and the calls take 1 to 5 in table order, so moving a table entry changes which
// answer each check below reads.
TEST(ServedSymbolGraphTools, AnswerOverTheServersPipes) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(dir.path(), {{root, nav_testing::fixture_files()}});

  const std::pair<std::string, json> calls[] = {
      {"code_callers", {{"name", "charge"}}},
      {"code_callees", {{"name", "process_payment"}}},
      {"code_overview", json::object()},
      {"code_hotspots", {{"type", "large"}, {"limit", 1}}},
      {"code_related", {{"depth", 2}}},
  };
  std::string input = nav_testing::jsonrpc_request(
      0, "initialize", {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}});
  for (int id = 1; const auto& [tool, arguments] : calls)
    input += nav_testing::jsonrpc_request(id++, "tools/call", {{"name", tool}, {"arguments", arguments}});

  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input, {{"CV_EMBED_PROVIDER", "local"}});
  // Initialize plus five calls. This check is fatal because operator[] on the map would insert a
  // null json for an id that got no answer.
  ASSERT_EQ(answers.size(), 6u);
  auto text = [&](int id) { return answers[id]["result"]["content"][0]["text"].get<std::string>(); };
  // process_payment calls charge from the same file, so that caller is counted as omitted and not
  // listed.
  EXPECT_EQ(text(1), "No external callers found for 'charge' (1 self/same-file caller omitted).");
  EXPECT_EQ(text(2), "Functions called by 'process_payment':\n- charge (./src/payments.py:17 ← called at :13)");
  const json overview = json::parse(text(3));
  EXPECT_EQ(overview["indexed"], true);
  EXPECT_EQ(overview["files"], 3);
  EXPECT_FALSE(overview.contains("semantic_search"));
  EXPECT_TRUE(text(4).starts_with("=== Largest Code Blocks ===\n\n")) << text(4);
  // Only depth was sent, so the failure arrives in the answer's error member and there is no
  // result text to read.
  EXPECT_EQ(answers[5]["error"], (json{{"code", -32603}, {"message", "Missing 'name' parameter"}}));
}

}  // namespace
