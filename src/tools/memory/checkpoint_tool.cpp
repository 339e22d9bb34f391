// `code_checkpoint`; see checkpoint_tool.h.
#include "tools/memory/checkpoint_tool.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/state_files.h"
#include "base/text.h"
#include "mcp/checkpoint.h"
#include "memory/project_namespace.h"
#include "tools/memory/cloud_client.h"

namespace handlers_memory {
namespace {

// Saves, restores and reports on a summary of the calling session's tool calls, so that work can
// go on after the conversation is cleared. code_checkpoint picks one of three actions, each of
// which looks up the session through the request's connection. A save builds one summary and sends
// it to the cloud memory, when available, and to two local files, and it succeeds if either side
// took it. A restore tries the session's file, then the cloud, then the project's file, going from
// the most specific source to the least. Status changes none of these.
constexpr std::size_t kHistoryLines = 5;

// `.cvn/checkpoint.json` is the project's latest checkpoint; each session
// keeps its own too (checkpoint::session_checkpoint_file).
constexpr std::string_view kCheckpointName = "checkpoint.json";

std::filesystem::path session_checkpoint(const mcp::SessionAccount& session) {
  return checkpoint::session_checkpoint_file(session.id);
}
std::string conversation_name(const mcp::McpServerState& state) {
  return local_memory::digest_conversation(state.root);
}

// Where a checkpoint is looked for: the project's own conversation, then
// the folder-name one older versions saved to.
std::vector<std::string> restore_conversations(const mcp::McpServerState& state) {
  // The order is the order of the search, so the current name wins over the older one. The
  // comparison keeps the same conversation from being asked twice when both names agree.
  std::vector<std::string> names{conversation_name(state)};
  std::string earlier = fmt::format("cvn-{}", project_name(state.root, "project"));
  if (earlier != names.front()) names.push_back(std::move(earlier));
  return names;
}

// The calling agent's own session: on a daemon, other agents' calls are
// theirs to save.
mcp::ToolResult save(mcp::McpServerState& state, const mcp::RequestContext& context) {
  const mcp::SessionAccount session = state.sessions.account(context.connection());
  const std::uint64_t calls = session.calls;
  const std::uint64_t tokens = session.tokens;
  // A reference into the local `session`, which therefore has to stay in scope until the summary
  // is built.
  const mcp::ToolCallLog& log = session.tool_calls;
  if (log.empty())
    return "Checkpoint skipped — this session hasn't made any tool calls yet, so there's nothing to summarize. Make "
           "a few tool calls first, then run code_checkpoint(action=\"save\") again before /clear.";
  const std::string summary = checkpoint_summary(calls, tokens, log);

  bool in_memory = false;
  if (cloud_available(state)) {
    nlohmann::json body{{"async_mode", "sync"},
                        {"conversation_id", conversation_name(state)},
                        {"text", summary},
                        {"user_id", kCloudUserId}};
    if (auto kb = project_kb_id(state)) body["allow_knowledgebase_ids"] = nlohmann::json::array({*kb});
    auto reply = memos_request(state, "/add/message", call_key(state), body);
    // A reply that refuses the message did not store it.
    in_memory = reply && reply_ok(*reply);
  }
  // restored_from_file reads `summary` and `timestamp` back by these names, so the two must change
  // together; the counts reach the reader through the summary's text.
  const nlohmann::json record{{"calls", calls},
                              {"summary", summary},
                              {"timestamp", checkpoint::utc_timestamp(std::chrono::system_clock::now())},
                              {"tokens", tokens}};
  base::Status written = base::write_state_file(state.root, session_checkpoint(session), record.dump(2));
  // The project's file is tried only after the session's own was written, and `written` then holds
  // the outcome of that second write. Old session files are dropped in either case.
  if (written) {
    written = base::write_state_file(state.root, kCheckpointName, record.dump(2));
    checkpoint::drop_old_session_checkpoints(state.root);
  }
  // One store is enough: the call fails only when neither the cloud nor the files took the
  // checkpoint.
  if (!written && !in_memory)
    return std::unexpected(fmt::format("Checkpoint not saved: {}", written.error().one_line()));
  // A failed write that gets this far implies the cloud copy exists, since the check above
  // returned otherwise; that is why the first case can say memory only.
  const std::string where =
      !written    ? fmt::format("memory only; the local file failed: {}", written.error().one_line())
      : in_memory ? std::string("memory + local file")
                  : fmt::format("local file ({})", base::shown_state_path(state.root, kCheckpointName));
  return fmt::format("Checkpoint saved ({}).\n{} calls, {} tokens.\nNow /clear then code_checkpoint(action=\"restore\")",
                     where, calls, tokens);
}

// The answer for a checkpoint file's text; `whose` follows the time.
std::string restored_from_file(const std::string& text, std::string_view whose) {
  const nlohmann::json record = base::parse_json_or_discarded(text);
  // Text that is not JSON is shown as it stands rather than refused. JSON of another shape, such
  // as `[1]`, passes on and gets the fallbacks "unknown" and "empty".
  if (record.is_discarded()) return "Restored (raw):\n\n" + text;
  auto text_or = [&](const char* key, const char* fallback) {
    return record.is_object() && record.contains(key) && record[key].is_string() ? record[key].get<std::string>()
                                                                                 : std::string(fallback);
  };
  return fmt::format("Restored (local, saved {}{}):\n\n{}", text_or("timestamp", "unknown"), whose,
                     text_or("summary", "empty"));
}

mcp::ToolResult restore(mcp::McpServerState& state, const mcp::RequestContext& context) {
  // The session's own checkpoint first: the cloud conversation and the
  // project's file hold whichever agent saved last.
  const mcp::SessionAccount session = state.sessions.account(context.connection());
  // A session without an id has no file of its own to look for. A failed read is not reported
  // either; the search just moves on to the shared sources.
  if (!session.id.empty())
    if (auto own = base::read_state_file(state.root, session_checkpoint(session))) return restored_from_file(*own, "");
  for (const std::string& conversation : cloud_available(state) ? restore_conversations(state) : std::vector<std::string>{}) {
    const nlohmann::json body{{"conversation_id", conversation},
                              {"limit", 1},
                              {"relativity", 0.5},
                              {"text", "Session Checkpoint"},
                              {"user_id", kCloudUserId}};
    auto reply = memos_request(state, "/search/memory", call_key(state), body);
    const nlohmann::json::json_pointer memories("/data/memories");
    // The path is checked step by step because `at` throws on a missing one; a failed or oddly
    // shaped reply only leads to the next conversation.
    if (reply && reply->is_object() && reply->contains(memories) && reply->at(memories).is_array() &&
        !reply->at(memories).empty()) {
      const auto& first = reply->at(memories)[0];
      if (first.is_object() && first.contains("content") && first["content"].is_string()) {
        const std::string content = first["content"].get<std::string>();
        // A search may return an unrelated memory, so the content must hold the words
        // checkpoint_summary puts in its first line, `[Session Checkpoint]`. Rewording that header
        // would make cloud checkpoints unrecognisable here.
        if (content.find("Session Checkpoint") != std::string::npos) return "Restored (memory):\n\n" + content;
      }
    }
  }
  auto text = base::read_state_file(state.root, kCheckpointName);
  if (!text) {
    std::error_code ec;
    // Tells a file that exists but cannot be read, an error, from one that was never written, an
    // ordinary answer. The error_code overload keeps the check itself from throwing.
    if (std::filesystem::exists(base::state_folder(state.root) / kCheckpointName, ec))
      return std::unexpected(fmt::format("Checkpoint not read: {}", text.error().one_line()));
    return "No checkpoint found. Run code_checkpoint(action=\"save\") first.";
  }
  return restored_from_file(*text, "; the project's latest, as this session saved none");
}

std::string status(mcp::McpServerState& state, mcp::RequestContext& context) {
  const mcp::SessionAccount session = state.sessions.account(context.connection());
  const std::uint64_t tokens = session.tokens;
  const std::uint64_t calls = session.calls;
  std::string history;
  base::ProcessRequest request;
  // The history comes from git tags, not from the files a save writes. Sorting by descending
  // version puts `checkpoint/10` before `checkpoint/9`, so the cut at kHistoryLines keeps the
  // highest.
  request.argv = {"git", "tag", "--list", "checkpoint/*", "--sort=-version:refname"};
  request.cwd = state.root;
  request.set_env = {{"GIT_TERMINAL_PROMPT", "0"}};
  request.timeout = std::chrono::seconds(10);
  // History is optional: if git fails, prints nothing or prints invalid UTF-8, the status is given
  // without it.
  if (auto output = context.run_child(request);
      output && base::is_valid_utf8(output->stdout_text) && !base::trim(output->stdout_text).empty()) {
    std::vector<std::string> lines;
    for (std::string_view line : base::split_lines(output->stdout_text)) {
      if (lines.size() == kHistoryLines) break;
      lines.push_back(fmt::format("  {}", line));
    }
    history = "\nCheckpoint history:\n";
    for (std::size_t i = 0; i < lines.size(); ++i) history += (i ? "\n" : "") + lines[i];
  }
  return fmt::format(
      "Session: {} tokens / {} warn / {} block, {} calls ({}){}\nTip: code_checkpoint(action=\"save\") → /clear → "
      "code_checkpoint(action=\"restore\")",
      tokens, state.session_token_warn, state.session_token_block, calls,
      checkpoint_level(tokens, state.session_token_warn, state.session_token_block), history);
}

}  // namespace

// The bounds are exclusive and tested from the highest down. With warn 100 and block 200, 50
// tokens are low, 51 to 100 moderate, 101 to 200 high and 201 critical.
std::string_view checkpoint_level(std::uint64_t tokens, std::uint64_t warn, std::uint64_t block) {
  if (tokens > block) return "CRITICAL — auto-save triggered";
  if (tokens > warn) return "HIGH — consider checkpoint + /clear";
  if (tokens > warn / 2) return "moderate";
  return "low";
}

std::string checkpoint_summary(std::uint64_t calls, std::uint64_t tokens, const mcp::ToolCallLog& log) {
  std::vector<mcp::ToolCallLog::ToolTotals> entries = log.totals();
  // Most used tools come first, and the stable sort leaves ties in the log's order: counts A 2, B
  // 5, C 2 are listed as B, A, C.
  std::ranges::stable_sort(entries, std::greater<>{}, &mcp::ToolCallLog::ToolTotals::count);
  std::string out = fmt::format("[Session Checkpoint] {} calls, {} tokens\nTools: ", calls, tokens);
  for (const auto& entry : entries) out += fmt::format("{}({}x,{}t) ", entry.tool, entry.count, entry.tokens);
  out += "\nRecent:\n";
  for (const mcp::ToolCallRecord& call : log.recent())
    out += fmt::format("  {} [{}] {}t\n", call.tool, call.arg_keys.value_or(""), call.tokens);
  return out;
}

mcp::ToolResult code_checkpoint(mcp::McpServerState& state, const nlohmann::json& arguments,
                                mcp::RequestContext& context) {
  // The tests run in this order because looking up a missing key with `[]` on a const object is
  // undefined.
  if (!arguments.is_object() || !arguments.contains("action") || !arguments["action"].is_string())
    return std::unexpected("Missing 'action' (save/restore/status)");
  const std::string action = arguments["action"].get<std::string>();
  if (action == "save") return save(state, context);
  if (action == "restore") return restore(state, context);
  if (action == "status") return status(state, context);
  return std::unexpected(fmt::format("Unknown action '{}'. Use: save, restore, status", action));
}

}  // namespace handlers_memory
