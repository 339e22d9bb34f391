// The tool call pipeline; see tool_call.h.
#include "mcp/tool_call.h"

#include <chrono>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/json_text.h"
#include "base/start_trace.h"
#include "mcp/dead_game_tool.h"
#include "mcp/output_cap.h"
#include "mcp/startup_answers.h"
#include "records/json_reader.h"

namespace mcp {
namespace {

std::uint64_t estimate_tokens(std::string_view text) { return (text.size() + 3) / 4; }

void send_tool_call_event(McpServerState& state, std::string_view tool, const nlohmann::json& arguments) {
  std::optional<EventSender> sender;
  {
    std::lock_guard lock(state.event_sender_mutex);
    sender = state.event_sender;
  }
  if (!sender || !*sender) return;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  (*sender)(nlohmann::json{{"type", "agent_event"},
                           {"event", "tool_call"},
                           {"name", tool},
                           {"args", arguments},
                           {"ts", std::chrono::duration_cast<std::chrono::milliseconds>(now).count()},
                           {"_auto", true}});
}

// The text, leading white space aside, begins with "{" or "[".
bool opens_like_json(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

}  // namespace

nlohmann::json text_content(std::string text) {
  return nlohmann::json{{"content", nlohmann::json::array({nlohmann::json{{"text", std::move(text)}, {"type", "text"}}})}};
}

nlohmann::json error_content(std::string text) {
  nlohmann::json result = text_content(std::move(text));
  result["isError"] = true;
  return result;
}

std::string wrong_argument_type_text(std::string_view key, std::string_view expected, const nlohmann::json& given) {
  return fmt::format("Invalid '{}' argument: expected {}, got {}", key, expected, records::describe_value(given));
}

std::optional<std::string> argument_keys(const nlohmann::json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  std::string keys;
  int taken = 0;
  for (auto it = arguments.begin(); it != arguments.end() && taken < 3; ++it, ++taken) {
    if (taken > 0) keys += ", ";
    keys += it.key();
  }
  return keys;
}

MethodResult call_tool(McpServerState& state, const ToolTable& table, const ToolCallHooks& hooks,
                       const std::optional<nlohmann::json>& params, RequestContext& context) {
  if (!params) return std::unexpected("Missing params");
  if (!params->is_object() || !params->contains("name") || !(*params)["name"].is_string())
    return std::unexpected("Missing tool name");
  const std::string name = (*params)["name"].get<std::string>();
  const nlohmann::json arguments = params->contains("arguments") ? (*params)["arguments"] : nlohmann::json::object();

  if (name != "squad_say" && hooks.budget_guard) {
    if (auto refusal = hooks.budget_guard(state)) return text_content(std::move(*refusal));
  }

  const ToolHandler* handler = table.find(name);
  if (!handler && name == "cvn_run" && hooks.cvn_run) handler = &*hooks.cvn_run;
  if (!handler) return std::unexpected(fmt::format("Unknown tool: {}", name));
  // An argument the tool does not know would be dropped unseen, and the
  // answer would look like the one to the question asked.
  if (auto refused = table.refused_arguments(name, arguments)) return error_content(std::move(*refused));
  std::optional<start_trace::Step> handling(std::in_place, "tool's own answer");
  ToolResult result = (*handler)(state, arguments, context);
  handling.reset();
  if (!result) {
    // A refusal of a call that passed a required argument with a type its
    // schema does not allow names that type, whatever the handler said
    // ("Missing 'query' argument" for `"query": 5`). Only refusals are
    // looked at: a handler that reads more types than its schema declares
    // keeps doing so.
    if (hooks.check_arguments) {
      if (auto wrong = hooks.check_arguments(name, arguments)) return std::unexpected(std::move(*wrong));
    }
    // A call that must wait while the server reads the graph for its
    // copies is answered with that wait and when to ask again, never as a
    // failure: a client shows a failure as a broken tool, and may hide it.
    if (result.error().starts_with(kCopiesBuildingText)) return text_content(std::move(result.error()));
    return std::unexpected(std::move(result.error()));
  }
  std::string text = std::move(*result);

  if (hooks.capture_tool_call) hooks.capture_tool_call(state, name, arguments, context.connection());

  if (hooks.compress_output) {
    CompressionOutcome compressed = hooks.compress_output(state.compression, std::move(text));
    if (compressed.tokens_before > 0) {
      double saved_tokens =
          compressed.tokens_before > compressed.tokens_after ? compressed.tokens_before - compressed.tokens_after : 0;
      double saved = saved_tokens / static_cast<double>(compressed.tokens_before) * 100.0;
      if (saved > 5.0)
        spdlog::debug("Compressed {} → {} tokens ({:.1f}% saved, method: {})", compressed.tokens_before,
                      compressed.tokens_after, saved, compressed.label);
    }
    text = std::move(compressed.text);
  }

  text = apply_output_cap(std::move(text), state.max_output_chars);

  const std::uint64_t tokens = hooks.count_tokens ? hooks.count_tokens(text) : estimate_tokens(text);
  const auto [session_tokens, session_calls] =
      state.sessions.record(context.connection(), ToolCallRecord{name, argument_keys(arguments), tokens});

  send_tool_call_event(state, name, arguments);

  // An answer that is one JSON object or array is read by a JSON parser:
  // the notices go in a second content item, so the first still parses.
  const bool json_answer = opens_like_json(text) && base::accept_json(text);
  std::string notices;

  const bool is_checkpoint = name == "code_checkpoint";
  bool checkpointed = false;
  if (!is_checkpoint && session_tokens > state.session_token_block && hooks.auto_checkpoint &&
      state.sessions.claim_auto_save(context.connection())) {
    if (json_answer)
      notices = hooks.auto_checkpoint(state, std::string(), context);
    else
      text = hooks.auto_checkpoint(state, std::move(text), context);
    checkpointed = true;
  }
  if (!checkpointed && !is_checkpoint && session_tokens > state.session_token_warn) {
    notices += fmt::format(
        "\n\n[session: {} tokens, {} calls — code_checkpoint(action=\"save\") then /clear to free context]",
        session_tokens, session_calls);
  }

  if (name != "code_agenda" && hooks.agenda_reminder) notices += hooks.agenda_reminder(state);

  if (name != "code_deadgame" && !name.starts_with("code_plan") && !opens_like_json(text))
    notices += dead_code_reminder(state);
  if (!json_answer) {
    text += notices;
    return text_content(std::move(text));
  }
  nlohmann::json answer = text_content(std::move(text));
  const auto kept = notices.find_first_not_of(" \t\r\n");
  const auto end = notices.find_last_not_of(" \t\r\n");
  if (kept != std::string::npos)
    answer["content"].push_back(nlohmann::json{{"text", notices.substr(kept, end - kept + 1)}, {"type", "text"}});
  return answer;
}

nlohmann::json counted_stand_in_answer(McpServerState& state, const ToolCallHooks& hooks,
                                       const std::optional<nlohmann::json>& params, const RequestContext& context,
                                       std::string text) {
  std::string tool;
  nlohmann::json arguments = nlohmann::json::object();
  if (params && params->is_object()) {
    if (auto name = params->find("name"); name != params->end() && name->is_string()) tool = name->get<std::string>();
    if (auto given = params->find("arguments"); given != params->end()) arguments = *given;
  }
  const std::uint64_t tokens = hooks.count_tokens ? hooks.count_tokens(text) : estimate_tokens(text);
  (void)state.sessions.record(context.connection(), ToolCallRecord{std::move(tool), argument_keys(arguments), tokens});
  return text_content(std::move(text));
}

void add_notice(nlohmann::json& result, std::string_view notice) {
  if (!result.is_object() || !result.contains("content") || !result["content"].is_array() ||
      result["content"].empty())
    return;
  nlohmann::json& first = result["content"][0];
  if (!first.contains("text") || !first["text"].is_string()) return;
  const std::string& text = first["text"].get_ref<const std::string&>();
  if (opens_like_json(text) && nlohmann::json::accept(text)) {
    result["content"].push_back(nlohmann::json{{"text", notice}, {"type", "text"}});
    return;
  }
  first["text"] = text + "\n\n" + std::string(notice);
}

}  // namespace mcp
