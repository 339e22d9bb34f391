// Serving a batch of JSON-RPC lines through the built `cvn mcp`, for the
// navigation tests that check answers over the real pipes: the server runs
// in its own process without a daemon, with every per-user folder inside
// the test's temporary folder.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/run_cvn.h"

namespace nav_testing {

// The answers by request id; a failed exit is a test failure. `dir` holds
// "cache" (the graphs), "home" and the XDG folders.
inline std::map<int, nlohmann::json> serve_requests(const std::filesystem::path& dir,
                                                    const std::filesystem::path& root, const std::string& input,
                                                    const std::map<std::string, std::string>& extra_env = {}) {
  testing_support::CvnRun run;
  run.args = {"mcp", root.string()};
  run.env = {{"CV_NO_DAEMON", "1"},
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
