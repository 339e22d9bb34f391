// The navigation tools as a client meets them: the built `cvn mcp` serving
// an indexed fixture project over its standard input and output.
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/served_session.h"
#include "tools/navigation/nav_fixture.h"

namespace {

using nlohmann::json;

std::string request(int id, const std::string& method, const json& params) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() + "\n";
}

TEST(ServedNavigationTools, CodeGetAnswersOverTheServersPipes) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  const auto cache = dir.path() / "cache";
  // The graph goes where the server will look for it: the same cache root.
  ::setenv("CVN_CACHE_ROOT", cache.c_str(), 1);
  nav_testing::write_project_graph(root, nav_testing::fixture_files());
  ::unsetenv("CVN_CACHE_ROOT");

  std::string input =
      request(1, "initialize", {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}});
  input += R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
  input += request(2, "tools/call", {{"name", "code_get"}, {"arguments", {{"name", "charge"}}}});
  input += request(3, "tools/call", {{"name", "code_get"}, {"arguments", json::object()}});
  input += request(4, "tools/call",
                   {{"name", "code_error_context"}, {"arguments", {{"file", "../../etc/passwd"}, {"line", 1}}}});

  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[2]["result"]["content"][0]["text"],
            "// File: ./src/payments.py:17-18\n\n  17 | def charge(amount):\n  18 |     return amount * 2");
  EXPECT_EQ(answers[3]["error"], (json{{"code", -32603}, {"message", "Missing 'name' argument"}}));
  const std::string refused = answers[4]["error"]["message"];
  EXPECT_TRUE(refused.starts_with("Failed to read ")) << refused;
  EXPECT_TRUE(refused.ends_with("/../../etc/passwd: path is outside the project root")) << refused;
}

}  // namespace
