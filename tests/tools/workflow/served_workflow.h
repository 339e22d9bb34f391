// A `cvn mcp` child on a fixture project for the workflow tool tests: a
// private HOME, cache and runtime folder, the review reminder quiet, and
// calls answered by id.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace workflow_testing {

inline std::string request(int id, const std::string& method, const nlohmann::json& params) {
  return nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

// The text of a tool call's answer: the content text, or "ERROR: " and the
// error message.
inline std::string text_of(const nlohmann::json& reply) {
  if (reply.is_object() && reply.contains("error")) return "ERROR: " + reply["error"]["message"].get<std::string>();
  if (!reply.is_object() || !reply.contains("result")) return reply.dump();
  return reply["result"]["content"][0]["text"].get<std::string>();
}

class ServedProject {
 public:
  explicit ServedProject(const testing_support::TempDir& dir, std::map<std::string, std::string> extra_env = {})
      : dir_(dir) {
    std::filesystem::create_directories(dir.path() / "run");
    std::filesystem::create_directories(dir.path() / "h");
    env_ = {{"HOME", (dir.path() / "h").string()},
            {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
            {"CVN_CACHE_ROOT", (dir.path() / "cache").string()},
            {"CVN_NO_TELEMETRY", "1"},
            {"CV_NO_DAEMON", "1"},
            {"CV_TEXT_PROVIDER", "none"}};
    for (auto& [key, value] : extra_env) env_[key] = value;
  }
  std::filesystem::path root() const { return dir_.path() / "p"; }

  void start() {
    child_ = std::make_unique<mcp_testing::McpChild>(root(), env_);
    child_->send(request(1, "initialize", {{"protocolVersion", "2024-11-05"}, {"capabilities", nlohmann::json::object()},
                                           {"clientInfo", {{"name", "agent"}, {"version", "1"}}}}));
    ASSERT_TRUE(answer(1).is_object());
    child_->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }

  nlohmann::json answer(int id) {
    for (int i = 0; i < 200; ++i) {
      auto line = child_->receive(std::chrono::seconds(60));
      if (!line) break;
      auto value = nlohmann::json::parse(*line, nullptr, false);
      if (value.is_object() && value.contains("id") && value["id"] == id) return value;
    }
    ADD_FAILURE() << "no answer " << id << "\n" << child_->stderr_text();
    return nullptr;
  }

  std::string call(const std::string& tool, const nlohmann::json& arguments) {
    const int id = next_id_++;
    child_->send(request(id, "tools/call", {{"name", tool}, {"arguments", arguments}}));
    return text_of(answer(id));
  }

  std::string stderr_text() const { return child_ ? child_->stderr_text() : ""; }

  void stop() {
    if (!child_) return;
    child_->close_stdin();
    EXPECT_EQ(child_->wait_exit(), 0);
    child_.reset();
  }
  ~ServedProject() {
    if (child_) child_->close_stdin();
  }

 private:
  const testing_support::TempDir& dir_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<mcp_testing::McpChild> child_;
  int next_id_ = 2;
};

}  // namespace workflow_testing
