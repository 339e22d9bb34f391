// The analysis tools through the built `cvn mcp`: registered beside the
// other families, all eighteen answer over the real pipes.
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
      request(4, "tools/call", {{"name", "code_owners"}, {"arguments", json::object()}}) +
      request(5, "tools/call", {{"name", "code_policy"}, {"arguments", {{"path", "src/a.rs"}}}}) +
      request(6, "tools/call", {{"name", "code_service_map"}, {"arguments", {{"repos", json::array()}}}}) +
      request(7, "tools/call", {{"name", "code_route_trace"}, {"arguments", {{"route", "/users"}}}}) +
      request(8, "tools/call", {{"name", "code_taint_audit"}, {"arguments", json::object()}});
  const base::ProcessOutput served = testing_support::run_cvn(run);
  ASSERT_EQ(served.exit_code, 0) << served.stderr_text;

  std::map<int, json> answers;
  std::istringstream lines(served.stdout_text);
  for (std::string line; std::getline(lines, line);) {
    const json answer = json::parse(line, nullptr, false);
    if (!answer.is_discarded() && answer.contains("id")) answers[answer["id"].get<int>()] = answer;
  }
  for (int id = 2; id <= 8; ++id) ASSERT_TRUE(answers.contains(id)) << id << "\n" << served.stdout_text;
  EXPECT_NE(answers[2].dump().find("left-pad 1.3.0 [npm]"), std::string::npos) << answers[2].dump();
  EXPECT_NE(answers[3].dump().find("Symbol 'nothing' not found."), std::string::npos) << answers[3].dump();
  const std::map<int, std::string> expected = {
      {4, "No CODEOWNERS file found"},
      {5, "No policy file found"},
      {6, "Service map: 1 repo(s)"},
      {7, "[CONTROLLER] ❌ Handler not found"},
      {8, "No AI-written, internet-reachable tainted flows found."}};
  for (const auto& [id, text] : expected) {
    const std::string answer = answers[id].dump();
    EXPECT_NE(answer.find(text), std::string::npos) << answer;
    EXPECT_EQ(answer.find("\"isError\":true"), std::string::npos) << answer;
  }
}

}  // namespace
