// JSON-RPC requests to a `cvn mcp` child and the answers read back, for
// tests that drive the server over its pipes. Header-only.
#pragma once

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/pipe_peer.h"

namespace mcp_testing {

inline std::string rpc_request(int id, const std::string& method, const nlohmann::json& params) {
  return nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

inline std::string tool_call(int id, const std::string& name, const nlohmann::json& arguments) {
  return rpc_request(id, "tools/call", {{"name", name}, {"arguments", arguments}});
}

// The answer with the id, skipping notifications and other answers; a
// test failure and null when none comes.
inline nlohmann::json answer_to(McpChild& child, int id,
                                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  for (int i = 0; i < 50; ++i) {
    auto line = child.receive(timeout);
    if (!line) break;
    auto value = nlohmann::json::parse(*line, nullptr, false);
    if (value.is_object() && value.contains("id") && value["id"] == id) return value;
  }
  ADD_FAILURE() << "no answer " << id << "\n" << child.stderr_text();
  return nullptr;
}

// The text of a tool's answer, or the whole answer when it has none.
inline std::string text_of(const nlohmann::json& answer) {
  if (!answer.is_object() || !answer.contains("result")) return answer.dump();
  return answer["result"]["content"][0]["text"].get<std::string>();
}

// `initialize` answered, then the initialized notification.
inline void open_session(McpChild& child) {
  child.send(rpc_request(1, "initialize",
                         {{"protocolVersion", "2024-11-05"}, {"capabilities", nlohmann::json::object()},
                          {"clientInfo", {{"name", "agent"}, {"version", "2"}}}}));
  ASSERT_TRUE(answer_to(child, 1).is_object());
  child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

}  // namespace mcp_testing
