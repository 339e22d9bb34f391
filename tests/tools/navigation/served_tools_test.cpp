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

using nav_testing::jsonrpc_request;

TEST(ServedNavigationTools, CodeGetAnswersOverTheServersPipes) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(dir.path(), {{root, nav_testing::fixture_files()}});

  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call", {{"name", "code_get"}, {"arguments", {{"name", "charge"}}}});
  input += jsonrpc_request(3, "tools/call", {{"name", "code_get"}, {"arguments", json::object()}});
  input += jsonrpc_request(4, "tools/call",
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

// A local variable of the bare name in another function of the hinted file
// is a node of the def-use pass: the member defined there is the answer,
// for code_get and for code_changelog's lines alike, not that variable.
TEST(ServedNavigationTools, AFileHintPicksTheQualifiedMemberOverALocalOfItsBareName) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(), {{root,
                    {{"src/linker.cpp",
                      "int Linker::other(int x) {\n  int link = x + 1;\n  return link;\n}\n"
                      "int Linker::link(int x) {\n  return x;\n}\n"}}}});
  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call",
                           {{"name", "code_get"}, {"arguments", {{"name", "link"}, {"file", "linker.cpp"}}}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[2]["result"]["content"][0]["text"],
            "// File: ./src/linker.cpp:5-7\n\n   5 | int Linker::link(int x) {\n   6 |   return x;\n   7 | }");
}

}  // namespace
