// `call_tool`: the operation behind `tools/call`. Reads the tool name and
// arguments, runs the handler from the tool table (or the script tool),
// and turns its text into one text content item after the per-call
// bookkeeping: session capture, compression, the byte cap, token
// accounting, the tool-call event, the call log, the session token warning
// or the one automatic checkpoint, and the agenda and dead-code reminders.
// Those notices follow the text, except after an answer that is one JSON
// value: there they are a second text content item, so the first parses.
//
// The steps that belong to subsystems not built yet come in through
// `ToolCallHooks`; an empty hook skips its step (compression leaves the
// text as it is). Thread-safe: any number of calls at once.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"

namespace mcp {

struct CompressionOutcome {
  std::string text;
  std::string label;
  std::uint64_t tokens_before = 0;
  std::uint64_t tokens_after = 0;
};

struct ToolCallHooks {
  // The token count of a text; without it a rough bytes / 4 estimate.
  std::function<std::uint64_t(std::string_view)> count_tokens;
  std::function<std::optional<std::string>(const McpServerState&)> budget_guard;
  std::function<void(McpServerState&, std::string_view tool, const nlohmann::json& arguments, std::uint64_t connection)>
      capture_tool_call;
  std::function<CompressionOutcome(const CompressionSettings&, std::string text)> compress_output;
  // The automatic session checkpoint: gives the notice that replaces the text.
  std::function<std::string(McpServerState&, std::string text, RequestContext&)> auto_checkpoint;
  std::function<std::string(McpServerState&)> agenda_reminder;   // "" when nothing is open
  // Reads from the store what a call of the tool will read, while the call
  // waits for a restarted server's start-up index; must not throw.
  std::function<void(McpServerState&, std::string_view tool, const nlohmann::json& arguments)> read_ahead;
  // The script tool, which the table does not hold.
  std::optional<ToolHandler> cvn_run;
  // Checks a refused call's arguments against the tool's declared input;
  // the text of the first argument that is wrong, or none.
  std::function<std::optional<std::string>(std::string_view tool, const nlohmann::json& arguments)> check_arguments;
};

// "Invalid '{key}' argument: expected {expected}, got {what was given}",
// with `expected` such as "a string" and the given value described as the
// record readers describe it (`integer `5``, `map`).
std::string wrong_argument_type_text(std::string_view key, std::string_view expected, const nlohmann::json& given);

// The `tools/call` result, or the error text answered as -32603.
using MethodResult = std::expected<nlohmann::json, std::string>;

// {"content": [{"text": text, "type": "text"}]}
nlohmann::json text_content(std::string text);
// The same with "isError": true: a call the tool refused before it ran,
// told to the agent as a tool result it reads rather than a protocol
// failure its client may hide.
nlohmann::json error_content(std::string text);

// The first three keys of an arguments object joined with ", "; none when
// the arguments are not an object.
std::optional<std::string> argument_keys(const nlohmann::json& arguments);

MethodResult call_tool(McpServerState& state, const ToolTable& table, const ToolCallHooks& hooks,
                       const std::optional<nlohmann::json>& params, RequestContext& context);

// The answer `text` given to a call in place of its tool's (how far the
// start-up work is): the session's call all the same, counted with its
// tokens and logged, as an agent's context took it in.
nlohmann::json counted_stand_in_answer(McpServerState& state, const ToolCallHooks& hooks,
                                       const std::optional<nlohmann::json>& params, const RequestContext& context,
                                       std::string text);

// Adds a notice to a `tools/call` result as the other notices go: after
// the text, or as a second content item after an answer that is one JSON
// value.
void add_notice(nlohmann::json& result, std::string_view notice);

}  // namespace mcp
