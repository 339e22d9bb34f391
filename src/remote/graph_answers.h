// The console's "graph_response" and "summary_response" answers, built from
// the project's node and edge rows. The graph answer fits one frame: when
// the whole graph is too large it keeps the most-called half of the nodes,
// then a quarter, down to one node, with only the calls between them.
//
// Each record's text size is reckoned once, so choosing how many nodes to
// keep costs a few sums rather than writing the frame once per attempt.
// Both answers are generic objects (members sorted); failures travel as the
// answer's `error` member, never as a thrown error.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "remote/console_graph.h"

namespace agent {

inline constexpr std::size_t kMaxGraphFrameBytes = 1'000'000;

// Bytes that the compact JSON writer spends on `text` as a string value,
// quotes and escapes included (valid UTF-8 assumed).
std::size_t json_string_text_size(std::string_view text);

// The answers over rows already read; `frame_limit` is the largest frame
// text the graph answer sends whole.
nlohmann::json graph_answer(const std::string& id, const ConsoleGraph& graph,
                            std::size_t frame_limit = kMaxGraphFrameBytes);
nlohmann::json summary_answer(const std::string& id, const ConsoleGraph& graph);

// Read the served project's graph and answer; they never fail.
nlohmann::json graph_response(const std::shared_ptr<mcp::McpServerState>& state, const std::string& id);
nlohmann::json summary_response(const std::shared_ptr<mcp::McpServerState>& state, const std::string& id);

}  // namespace agent
