// Serving a batch of JSON-RPC lines through the built `cvn mcp`, for the
// navigation tests that check answers over the real pipes: the server runs
// in its own process without a daemon, with every per-user folder inside
// the test's temporary folder.
#pragma once

#include <filesystem>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/quiet_review.h"
#include "support/run_cvn.h"
#include "tools/navigation/nav_fixture.h"

namespace nav_testing {

// One JSON-RPC request line.
inline std::string jsonrpc_request(int id, const std::string& method, const nlohmann::json& params) {
  return nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() + "\n";
}

// The client's opening: `initialize` (under `id`) and the initialized
// notification.
inline std::string session_opening(int id = 1) {
  return jsonrpc_request(id, "initialize",
                         {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}}) +
         R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
}

// Writes each project's files and graph into the store `serve_requests`
// will open (under `dir`/cache); the process's own CVN_CACHE_ROOT is put
// back afterwards.
inline void write_served_graphs(const std::filesystem::path& dir,
                                const std::vector<std::pair<std::filesystem::path, ProjectFiles>>& projects) {
  const char* before = std::getenv("CVN_CACHE_ROOT");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("CVN_CACHE_ROOT", (dir / "cache").c_str(), 1);
  for (const auto& [root, files] : projects) write_project_graph(root, files);
  if (saved) ::setenv("CVN_CACHE_ROOT", saved->c_str(), 1);
  else ::unsetenv("CVN_CACHE_ROOT");
}

// The answers by request id; a failed exit is a test failure. `dir` holds
// "cache" (the graphs), "home" and the XDG folders.
inline std::map<int, nlohmann::json> serve_requests(const std::filesystem::path& dir,
                                                    const std::filesystem::path& root, const std::string& input,
                                                    const std::map<std::string, std::string>& extra_env = {}) {
  // Nor a dead-code review reminder after them.
  std::error_code ec;
  if (std::filesystem::is_directory(root, ec) && !std::filesystem::exists(root / ".cvn" / "deadgame.json", ec))
    testing_support::write_quiet_review(root);
  testing_support::CvnRun run;
  run.args = {"mcp", root.string()};
  run.env = {{"CV_COMPRESS", "none"},  // answers compared as the tools wrote them
             {"CV_NO_DAEMON", "1"},
             {"CV_NO_SUPERVISE", "1"},
             {"CVN_NO_TELEMETRY", "1"},
             {"CVN_CACHE_ROOT", (dir / "cache").string()},
             {"HOME", (dir / "home").string()},
             {"XDG_CONFIG_HOME", (dir / "config").string()},
             {"XDG_CACHE_HOME", (dir / "xdg-cache").string()},
             {"XDG_DATA_HOME", (dir / "data").string()}};
  for (const auto& [key, value] : extra_env) run.env[key] = value;
  run.stdin_data = input;
  const base::ProcessOutput served = testing_support::run_cvn(run);
  EXPECT_EQ(served.exit_code, 0) << served.stderr_text;
  std::map<int, nlohmann::json> answers;
  std::istringstream lines(served.stdout_text);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
    if (answer.is_discarded() || !answer.contains("id")) {
      ADD_FAILURE() << "not an answer: " << line;
      continue;
    }
    answers[answer["id"].get<int>()] = answer;
  }
  return answers;
}

}  // namespace nav_testing
