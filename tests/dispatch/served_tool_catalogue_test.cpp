// `cvn mcp` answers tools/list from the catalogue, with the TypeScript and
// code-mode filters applied.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

// Feeds a whole session to one `cvn mcp` run as standard input: the handshake first, then
// tools/list under id 2, the id by which the answer is picked out below. If no such answer comes,
// the failure is recorded and an empty array returned, so callers still get something they can
// measure.
nlohmann::json tools_of(const testing_support::TempDir& project, std::map<std::string, std::string> env) {
  std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
      "\n";
  env["HOME"] = project.path().string();
  env["CV_NO_DAEMON"] = "1";
  env["CV_NO_SUPERVISE"] = "1";
  auto out = testing_support::run_cvn({.args = {"mcp", project.path().string()}, .env = env, .stdin_data = input});
  std::istringstream lines(out.stdout_text);
  for (std::string line; std::getline(lines, line);) {
    // With exceptions off, a line that is not JSON parses to a discarded value, which is no object
    // and is skipped; a message without an id counts as 0.
    auto message = nlohmann::json::parse(line, nullptr, false);
    if (message.is_object() && message.value("id", 0) == 2) return message["result"]["tools"];
  }
  ADD_FAILURE() << "no tools/list answer: " << out.stdout_text << out.stderr_text;
  return nlohmann::json::array();
}

bool lists(const nlohmann::json& tools, const std::string& name) {
  for (const auto& tool : tools)
    if (tool["name"] == name) return true;
  return false;
}

// The type usages tool is listed where it reads types: a project of
// TypeScript, Python, C or C++ files; one of JavaScript alone writes none.
TEST(ServedToolCatalogue, TypeUsagesToolOnlyForProjectsWithTypedSources) {
  testing_support::TempDir plain;
  plain.write("web/main.js", "function f() {}\n");
  auto without = tools_of(plain, {});
  // Fatal on a mismatch, since the next check indexes the first tool.
  ASSERT_EQ(without.size(), 128u);
  EXPECT_EQ(without[0]["name"], "code_overview");
  EXPECT_FALSE(lists(without, "code_type_usages"));

  // The same text goes into each file, so only the path differs between rounds; each adds one
  // tool, 128 + 1 = 129.
  for (const char* file : {"src/app.tsx", "main.py", "lib/calc.c"}) {
    testing_support::TempDir typed;
    typed.write(file, "x = 1\n");
    auto with = tools_of(typed, {});
    EXPECT_EQ(with.size(), 129u) << file;
    EXPECT_TRUE(lists(with, "code_type_usages")) << file;
  }
}

TEST(ServedToolCatalogue, CodeModeWithholdsTheReadOnlyTools) {
  testing_support::TempDir project;
  // The padded, upper-case value must still switch the mode on. The project is empty, so 128 is
  // the count to fall below.
  auto tools = tools_of(project, {{"CV_CODE_MODE_ONLY", " ON "}});
  EXPECT_LT(tools.size(), 128u);
  EXPECT_TRUE(lists(tools, "code_quick"));
  EXPECT_TRUE(lists(tools, "cvn_run"));
  EXPECT_FALSE(lists(tools, "code_callers"));
}

}  // namespace
