// The analysis tools through the built `cvn mcp`: registered beside the
// other families, they answer over the real pipes, while the tools not
// built yet keep their not-built error.
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

std::string request(int id, const std::string& method, const json& params) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() + "\n";
}

TEST(ServedAnalysisTools, AnswerOverThePipes) {
  testing_support::TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/package.json", R"({"dependencies": {"left-pad": "1.3.0"}})");

  testing_support::CvnRun run;
  run.args = {"mcp", root.string()};
  run.env = {{"CV_COMPRESS", "none"},
             {"CV_NO_DAEMON", "1"},
             {"CV_NO_SUPERVISE", "1"},
             {"CVN_NO_TELEMETRY", "1"},
             {"CVN_CACHE_ROOT", (dir.path() / "cache").string()},
             {"HOME", (dir.path() / "home").string()},
             {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
             {"XDG_CACHE_HOME", (dir.path() / "xdg-cache").string()},
             {"XDG_DATA_HOME", (dir.path() / "data").string()}};
  run.stdin_data =
      request(1, "initialize", {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}}) +
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
      request(2, "tools/call", {{"name", "code_deps"}, {"arguments", {{"name", "pad"}}}}) +
      request(3, "tools/call", {{"name", "code_impact"}, {"arguments", {{"name", "nothing"}}}}) +
      request(4, "tools/call", {{"name", "code_owners"}, {"arguments", json::object()}});
  const base::ProcessOutput served = testing_support::run_cvn(run);
  ASSERT_EQ(served.exit_code, 0) << served.stderr_text;

  std::map<int, json> answers;
  std::istringstream lines(served.stdout_text);
  for (std::string line; std::getline(lines, line);) {
    const json answer = json::parse(line, nullptr, false);
    if (!answer.is_discarded() && answer.contains("id")) answers[answer["id"].get<int>()] = answer;
  }
  ASSERT_TRUE(answers.contains(2) && answers.contains(3) && answers.contains(4)) << served.stdout_text;
  EXPECT_NE(answers[2].dump().find("left-pad 1.3.0 [npm]"), std::string::npos) << answers[2].dump();
  EXPECT_NE(answers[3].dump().find("No downstream dependencies found."), std::string::npos) << answers[3].dump();
  EXPECT_NE(answers[4].dump().find("code_owners is not available in this build yet"), std::string::npos)
      << answers[4].dump();
}

}  // namespace
