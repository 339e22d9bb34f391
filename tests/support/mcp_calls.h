// JSON-RPC requests to a `cvn mcp` child and the answers read back, for
// tests that drive the server over its pipes. Header-only.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

// The text of a tool's answer to one call, "error: " and the message of an
// error answer, or the whole answer when it holds neither.
inline std::string call_text(McpChild& child, int id, const std::string& name, const std::string& arguments_json,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  child.send(tool_call(id, name, nlohmann::json::parse(arguments_json)));
  const nlohmann::json answer = answer_to(child, id, timeout);
  if (answer.is_object() && answer.contains("error")) return "error: " + answer["error"].value("message", "");
  return answer.value(nlohmann::json::json_pointer("/result/content/0/text"), answer.dump());
}

// Asks again until the answer holds `needle` or the time is up, and returns
// the last answer: a server answers at once while its start-up index runs,
// from the part of the graph written so far.
inline std::string call_until_found(McpChild& child, int id, const std::string& name, const std::string& arguments_json,
                                    const std::string& needle,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string text = call_text(child, id, name, arguments_json);
  while (text.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    text = call_text(child, id, name, arguments_json);
  }
  return text;
}

// `initialize` answered, then the initialized notification.
inline void open_session(McpChild& child) {
  child.send(rpc_request(1, "initialize",
                         {{"protocolVersion", "2024-11-05"}, {"capabilities", nlohmann::json::object()},
                          {"clientInfo", {{"name", "agent"}, {"version", "2"}}}}));
  ASSERT_TRUE(answer_to(child, 1).is_object());
  child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
}

// Each part in `text`, in the order given (a part found is passed over by
// the next search); each failure names `what` and shows the whole text.
inline void expect_in_order(const std::string& text, const std::vector<std::string>& parts, const std::string& what) {
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t at = text.find(part, from);
    EXPECT_NE(at, std::string::npos) << what << ": " << part << "\n" << text;
    if (at != std::string::npos) from = at + part.size();
  }
}

}  // namespace mcp_testing
