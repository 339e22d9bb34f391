// The intent pre-run: for a confident prompt match on a read-only tool,
// `cvn intent --exec` runs that tool at once against the project's graph
// and hands its output to the agent, so the agent need not call it.
//
// It sits on the path of every prompt the user submits, so each step is
// bounded: the backend must open within 0.8 s and the tool answer within
// 2 s, and anything that goes wrong falls back to the routing tag. A step
// that blocks past its limit cannot be cancelled from outside; it is left
// running on its own thread and the caller ends the process once it has
// printed (`PreflightOutcome::limit_passed`).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/intent_match_record.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace mcp {

// The twenty read-only tools the runner accepts.
std::span<const std::string_view> preflight_allowlist();

// Runs an allowlisted tool's handler from the server's table exactly as the
// server would, but without the server's after-steps (no compression, no
// output cut, no notes, events or checkpoints). `code_get` always gets the
// section "signature". Other names: "tool '{tool}' is not in the safe
// pre-flight allowlist", nothing run.
ToolResult run_preflight_tool(const ToolTable& table, McpServerState& state, std::string_view tool,
                              const nlohmann::json& arguments, RequestContext& context);

}  // namespace mcp

namespace intent {

// The seven tools `--exec` runs; every other match gets the routing tag.
std::span<const std::string_view> exec_preflight_tools();

struct PreflightSettings {
  // The server's tool table (filled as the MCP server fills it).
  const mcp::ToolTable* tools = nullptr;
  // The global graph-service options of the command line.
  std::string graph_host = "localhost";
  std::uint16_t graph_port = 6381;
  std::optional<std::string> graph_name;
  std::chrono::milliseconds backend_limit{800};
  std::chrono::milliseconds tool_limit{2000};
};

struct PreflightOutcome {
  std::optional<std::string> block;  // the result block; none: print the tag
  bool limit_passed = false;         // work is still running on a thread
};

// The root the pre-run uses: the nearest folder at or above the working
// folder that holds `.cvn`, else `.git`; the working folder itself when
// none does. None when the working folder cannot be determined.
std::optional<std::filesystem::path> preflight_root();

PreflightOutcome exec_preflight(const std::optional<mcp::IntentMatch>& match, float threshold,
                                const PreflightSettings& settings);

}  // namespace intent
