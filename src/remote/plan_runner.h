// Console plans: an ordered list of tool calls and named actions, each
// step reported, a failed step never stopping the plan. A read-only
// machine runs only the console's read-only tools.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "remote/named_actions.h"

namespace task_runner {

// Pieces of at most `max_bytes` that never split a UTF-8 character and
// join back to the text; the empty text is one empty piece.
std::vector<std::string> chunk_text(std::string_view text, std::size_t max_bytes);

// The code-mode read-only table without `squad_conflicts`, which pauses
// running agents: the disclosure of read-only mode promises no changes.
bool console_read_only_tool(std::string_view name);

inline constexpr std::string_view kReadOnlyStepRefusal =
    "blocked: remote console is read-only (set up via `cvn remote enable --read-only`)";
inline constexpr std::string_view kRawShellRefusal =
    "plan step must be {tool, args} or {action} — refusing raw shell";

// Runs the whole plan, sending its "plan_event" frames through `send`;
// blocks until the final "done" (callers give it a thread).
void run_plan(const mcp::ToolTable& tools, const std::shared_ptr<mcp::McpServerState>& state,
              const mcp::EventSender& send, const std::string& id, const std::vector<nlohmann::json>& steps,
              bool read_only, actions::RunLimits action_limits = {});

}  // namespace task_runner
