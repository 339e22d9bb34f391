// The agent hook handler; see hook_handler.h.
#include "tools/memory/hook_handler.h"

#include <chrono>
#include <iostream>
#include <iterator>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/canonical_path.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/process.h"
#include "base/regex.h"
#include "base/state_files.h"
#include "base/text.h"
#include "workspace/daemon_files.h"
#include "workspace/daemon_probe_paths.h"
#include "workspace/launcher.h"
#include "workspace/project_registry.h"

namespace handlers_memory {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Turns one agent event into at most one JSON line. handle_hook_event reads standard input,
// hook_answer parses it and picks a branch by hook name, and the branch returns a finished line or
// an empty string for no objection. The helpers check JSON types before reading, so a malformed
// event falls through to silence or a default. What must outlast one call, such as the restart
// count, the last reported health and the checkpoint, is kept in files. The extension list below
// feeds both is_code_file and the shell command rules.
constexpr std::string_view kCodeExtensions[] = {"rs",  "ts",    "tsx", "js", "jsx", "mjs", "cjs", "py",  "go",
                                                "rb",  "java",  "kt",  "kts", "scala", "php", "cs", "cpp", "cc",
                                                "cxx", "c",     "h",   "hpp", "hh",  "swift", "m", "mm", "dart",
                                                "lua", "jl",    "hs",  "ex",  "exs", "zig"};

// The "dead" and "unhealthy" notices in health spell the limit out as 10 in their text, so a new
// value here must be changed there too.
constexpr int kMaxRestarts = 10;

// Joins the list into the inside of a regex group, "rs|ts|tsx|...", with no bar before the first
// entry: an empty alternative would match a name that ends in a bare dot.
std::string extensions_alternation() {
  std::string out;
  for (std::string_view ext : kCodeExtensions) out += (out.empty() ? "" : "|") + std::string(ext);
  return out;
}

// The pattern is an owned string because some rules are assembled at run time. The suggestion is a
// view of a string literal, so it stays valid after the local table is gone.
struct RedirectRule {
  std::string pattern;
  std::string_view suggestion;
};

const std::vector<std::pair<std::optional<base::Regex>, std::string_view>>& redirect_rules() {
  // Compiled on the first call and then shared. Order matters, as block stops at the first match.
  static const auto rules = [] {
    const std::string exts = extensions_alternation();
    // Every pattern is anchored at the start, so only the leading command of a line is judged. The
    // word boundary after the extension group stops partial hits: "cat a.js" matches, while "cat
    // a.json" does not, because "js" is followed by another letter.
    const RedirectRule table[] = {
        {R"(^(?:grep|rg|ag|ack)\b)", "code_grep(pattern=\"...\")"},
        {R"(^find\b.*(?:-name|-path|-iname))", "code_files(path=\"...\")"},
        {R"(^ls\b.*\.()" + exts + R"()\b)", "code_files(path=\"...\")"},
        {R"(^cat\s+\S+\.()" + exts + R"()\b)", "code_get(name=\"...\")"},
        {R"(^head\s+\S+\.()" + exts + R"()\b)", "code_get(name=\"...\", section=\"signature\")"},
        {R"(^tail\s+\S+\.()" + exts + R"()\b)", "code_get(name=\"...\")"},
        {R"(^git\s+diff\b)", "code_diff_context()"},
        {R"(^git\s+log\b)", "code_changelog(name=\"...\")"},
        {R"(^cargo\s+(?:build|check)\b)", "code_build()"},
        {R"(^cargo\s+test\b)", "code_test()"},
        {R"(^cargo\s+clippy\b)", "code_lint()"},
        {R"(^(?:npm|pnpm|yarn|bun)\s+(?:test|t)\b)", "code_test()"},
        {R"(^(?:npm|pnpm|yarn|bun)\s+(?:run\s+)?build\b)", "code_build()"},
        {R"(^(?:npm|pnpm|yarn|bun)\s+(?:run\s+)?lint\b)", "code_lint()"},
        {R"(^go\s+(?:test|build|vet)\b)", "code_test() / code_build()"},
        {R"(^pytest\b)", "code_test()"},
    };
    std::vector<std::pair<std::optional<base::Regex>, std::string_view>> compiled;
    for (const auto& rule : table) {
      auto regex = base::Regex::compile(rule.pattern);
      // A pattern that fails to compile keeps its place as an empty optional, which block skips,
      // so one bad rule does not disable the others.
      compiled.emplace_back(regex ? std::optional(std::move(*regex)) : std::nullopt, rule.suggestion);
    }
    return compiled;
  }();
  return rules;
}

// Gives an empty string for a non-object, a missing key or a value of another type, so callers can
// probe event JSON without nlohmann's type exceptions. An absent field and an empty one look the
// same to them.
std::string string_at(const json& value, const char* key) {
  return value.is_object() && value.contains(key) && value[key].is_string() ? value[key].get<std::string>() : "";
}

std::string shell_command(const json& input) {
  if (!input.is_object() || !input.contains("tool_input")) return "";
  return string_at(input["tool_input"], "command");
}

// Whole seconds since the epoch, held at 0 when the clock is set before 1970, so ages and stored
// times never start from a negative now.
std::int64_t unix_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

std::string line(const json& answer) { return answer.dump() + "\n"; }

// The empty check matters: joining an empty folder with the marker name gives a relative path,
// which would test the process's own directory instead.
bool has_project_marker(const std::string& folder) { return !folder.empty() && fs::exists(fs::path(folder) / ".cvn.json"); }

// Answers only in a folder that carries the marker, so other projects keep their native tools.
// Grep and Glob are refused outright, file tools only when the path has a code extension, and Bash
// by the redirect rules.
std::string block(const json& input) {
  if (!has_project_marker(hook_cwd(input))) return "";
  const std::string tool = string_at(input, "tool_name");
  if (tool == "Grep")
    return line(deny_output("Corvane is active in this project — use code_grep(pattern=\"...\", max_results=...) "
                            "instead of Grep. Structured graph lookup, ~95% fewer tokens."));
  if (tool == "Glob")
    return line(deny_output("Corvane is active in this project — use code_files(path=\"...\") or "
                            "code_toc(path=\"...\") instead of Glob. Corvane has the full file index in-graph."));
  if (tool == "Read")
    return is_code_file(hook_file_path(input))
               ? line(deny_output("Corvane is active — use code_get(name=\"...\") for code files instead of Read. "
                                  "Reads by symbol, 80–90% fewer tokens. Use Read freely on non-code files (md, json, "
                                  "yml, etc)."))
               : "";
  if (tool == "Edit" || tool == "Write")
    return is_code_file(hook_file_path(input))
               ? line(deny_output("Corvane is active — use code_apply_batch for code edits instead of Edit. Validates "
                                  "against the graph before writing, atomic across all files. (Use Edit freely on "
                                  "docs/configs.)"))
               : "";
  if (tool != "Bash") return "";
  std::string command(base::trim_white_space(shell_command(input)));
  // Removes one leading directory change so the anchored rules see the real command: "cd src &&
  // grep foo" becomes "grep foo" and is answered with code_grep.
  static const auto cd_prefix = base::Regex::compile(R"(^cd\s+\S+\s*(?:&&|;)\s*)");
  if (cd_prefix) {
    if (auto found = cd_prefix->find(command)) command.erase(0, found->text().size());
  }
  command = std::string(base::trim_white_space(command));
  for (const auto& [regex, suggestion] : redirect_rules()) {
    if (!regex || !regex->is_match(command)) continue;
    return line(deny_output(fmt::format(
        "Corvane is active — use {} instead. Stays in graph context, captures impact analysis on failure, no "
        "subprocess overhead.",
        suggestion)));
  }
  return "";
}

// The transcript when the daemon is fresh; none when the gate stays open.
std::optional<std::string> gated_transcript(const json& input) {
  std::error_code error;
  const fs::path folder = base::canonical_or_same(fs::current_path(error));
  const auto paths = hook_cmd::daemon_state_paths(folder);
  // The gate applies only while the heartbeat is at most 60 seconds old. With a stopped daemon the
  // memory tools it asks for could not be reached, and the agent would be held with no way to
  // comply.
  auto heartbeat = read_json_int(paths.health, "last_heartbeat_at");
  if (!heartbeat || unix_now() - *heartbeat > 60 || !input.is_object()) return std::nullopt;
  const std::string transcript = string_at(input, "transcript_path");
  if (transcript.empty() || !fs::is_regular_file(transcript, error)) return std::nullopt;
  return base::read_file(transcript).value_or("");
}

std::size_t count_tool_uses(std::string_view transcript) {
  constexpr std::string_view needle = "\"type\":\"tool_use\"";
  std::size_t count = 0;
  // Counts by plain text search, without parsing the transcript. The needle has no spaces, so only
  // compactly written JSON is counted; a copy quoted inside a JSON string has escaped quotes and
  // does not match.
  for (std::size_t at = transcript.find(needle); at != std::string_view::npos; at = transcript.find(needle, at + needle.size()))
    ++count;
  return count;
}

// Falls back to the bare command name when the path of the running executable cannot be found.
std::filesystem::path own_program() {
  auto exe = workspace::current_executable();
  return exe ? *exe : fs::path("cvn");
}

// The agent's own summary is worth more than the command's generic one.
bool holds_agent_checkpoint(const fs::path& folder) {
  // A missing or unparsable record counts as no agent checkpoint, so precompact then saves one.
  auto text = base::read_state_file(folder, "checkpoint.json");
  if (!text) return false;
  const json record = base::parse_json_or_discarded(*text);
  const std::string summary = string_at(record, "summary");
  return !summary.empty() && !summary.starts_with("[Manual CLI checkpoint]");
}

// Saves through a child run of this same program, for at most 60 seconds. The result is dropped,
// since a failed checkpoint must not hold up the client's compaction.
void precompact(const json& input) {
  const std::string folder = hook_cwd(input);
  if (!has_project_marker(folder) || holds_agent_checkpoint(folder)) return;
  base::ProcessRequest request;
  request.argv = {own_program().string(), "checkpoint", "save", "-p", folder};
  request.timeout = std::chrono::seconds(60);
  (void)base::run_process(request);
}

// No readable state counts as "ok", so a first probe that finds a healthy daemon says nothing,
// while one that finds it down is reported.
std::string read_probe_state(const fs::path& file) {
  auto text = base::read_file(file);
  if (!text) return "ok";
  const json state = base::parse_json_or_discarded(*text);
  const std::string value = string_at(state, "state");
  return value.empty() && !(state.is_object() && state.contains("state") && state["state"].is_string()) ? "ok" : value;
}

std::string health(const json& input) {
  const std::string folder_text = hook_cwd(input);
  if (!has_project_marker(folder_text)) return "";
  const fs::path folder = base::canonical_or_same(folder_text);
  const auto paths = hook_cmd::daemon_state_paths(folder);
  const std::int64_t now = unix_now();
  auto pid = read_json_int(paths.health, "pid");
  std::error_code error;
  const bool alive = pid && *pid > 0 && fs::exists(fs::path("/proc") / std::to_string(*pid), error);
  auto heartbeat = read_json_int(paths.health, "last_heartbeat_at");
  // A heartbeat up to 60 seconds old is enough alone; up to 300 seconds it also needs a live
  // process. At 120 seconds a daemon whose pid is still in /proc is merely busy, but without the
  // process it counts as down.
  const bool healthy = heartbeat && (now - *heartbeat <= 60 || (now - *heartbeat <= 300 && alive));
  const std::int64_t at = read_json_int(paths.restart, "at").value_or(0);
  std::int64_t attempts = read_json_int(paths.restart, "n").value_or(0);
  // Dropping the restart record on recovery gives the next outage a full set of attempts.
  if (healthy) fs::remove(paths.restart, error);
  // The 30 second gap gives a daemon just started time to write its first heartbeat; without it,
  // quick successive prompts would each start another and use up the attempts.
  if (!healthy && now - at >= 30 && attempts < kMaxRestarts) {
    (void)workspace::daemon::ensure_private_folder(paths.health.parent_path());
    // Started detached and never waited for: the client waits on this hook.
    (void)workspace::spawn_daemon(own_program(), folder, false);
    attempts += 1;
    (void)base::write_file_atomically(paths.restart, json{{"at", now}, {"n", attempts}}.dump());
  }
  const std::string state = healthy ? "ok" : attempts < kMaxRestarts ? "unhealthy" : "dead";
  // Speaks only when the state changes. Probes that see unhealthy, unhealthy, ok give one outage
  // notice, then silence, then the recovery notice.
  if (state == read_probe_state(paths.probe_state)) return "";
  (void)base::write_file_atomically(paths.probe_state, json{{"state", state}}.dump());
  std::string notice;
  if (state == "dead")
    notice = fmt::format(
        "NOTICE: cvn MCP daemon failed to recover after 10 restart attempts. Stop trying code_* tools entirely for "
        "this session. Tell the user: the daemon is down, ask them to run `cvn daemon status -p {}` and check `{}` "
        "for the failure cause. Do not retry until they confirm it is back.",
        folder_text, (base::state_folder(folder) / "daemon.log").string());
  else if (state == "unhealthy")
    notice = fmt::format(
        "NOTICE: cvn MCP daemon is unavailable (restart attempted, {}/10). Behavior for this and following prompts "
        "until recovery: (1) Do NOT call code_* MCP tools — they will fail with transport errors. (2) Do NOT fall back "
        "to native Read/Grep/Glob for code files — project hooks block them. (3) If the user asks for code work, "
        "explain the daemon is recovering (~15s) and wait. (4) You will be notified again when the daemon recovers "
        "or fails permanently.",
        attempts);
  else
    notice = "NOTICE: cvn MCP daemon recovered. Normal flow resumed — code_* tools and project hooks are active again.";
  return line(json{{"hookSpecificOutput", {{"additionalContext", notice}, {"hookEventName", "UserPromptSubmit"}}}});
}

}  // namespace

// Judges the last extension of the file name, ignoring ASCII case: "a.test.TS" is code through
// "ts". A name without a dot, or whose only dot comes first, such as ".c", has no extension and is
// not code.
bool is_code_file(std::string_view path) {
  const fs::path name = fs::path(std::string(path)).filename();
  const std::string text = name.native();
  if (text.empty() || text == "." || text == "..") return false;
  const std::size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view ext = std::string_view(text).substr(dot + 1);
  if (!base::is_valid_utf8(ext)) return false;
  const std::string lower = base::ascii_lower(ext);
  return std::ranges::find(kCodeExtensions, lower) != std::end(kCodeExtensions);
}

// The path inside tool_input wins; the top-level key is read only when that one is missing or not
// a string.
std::string hook_file_path(const json& input) {
  if (input.is_object() && input.contains("tool_input")) {
    const json& tool_input = input["tool_input"];
    if (tool_input.is_object() && tool_input.contains("file_path") && tool_input["file_path"].is_string())
      return tool_input["file_path"].get<std::string>();
  }
  return string_at(input, "file_path");
}

// Prefers the folder named by the event, as the hook process may run elsewhere. If the fallback
// fails too, the result is empty, which has_project_marker rejects.
std::string hook_cwd(const json& input) {
  if (input.is_object() && input.contains("cwd") && input["cwd"].is_string()) return input["cwd"].get<std::string>();
  std::error_code error;
  const fs::path current = fs::current_path(error);
  return error ? "" : current.string();
}

// Claude Code reads a tool call's refusal and added context from
// `hookSpecificOutput` (with the event's name); the same keys stay at the
// top level as well, for readers of the earlier form.
json deny_output(std::string_view reason) {
  return json{{"permissionDecision", "deny"},
              {"permissionDecisionReason", reason},
              {"hookSpecificOutput",
               {{"hookEventName", "PreToolUse"}, {"permissionDecision", "deny"}, {"permissionDecisionReason", reason}}}};
}

json context_output(std::string_view event, std::string_view context) {
  return json{{"additionalContext", context},
              {"hookSpecificOutput", {{"hookEventName", event}, {"additionalContext", context}}}};
}

std::optional<std::int64_t> read_json_int(const fs::path& file, const char* key) {
  auto text = base::read_file(file);
  if (!text) return std::nullopt;
  const json value = base::parse_json_or_discarded(*text);
  if (!value.is_object() || !value.contains(key)) return std::nullopt;
  const json& number = value[key];
  // Unsigned values are tested first because nlohmann also reports them as integers, and reading
  // 9223372036854775808 as signed would wrap to a negative number. Fractional numbers such as 12.0
  // are rejected, not rounded.
  if (number.is_number_unsigned()) {
    const auto unsigned_value = number.get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(unsigned_value);
  }
  if (number.is_number_integer()) return number.get<std::int64_t>();
  return std::nullopt;
}

std::string hook_answer(std::string_view name, std::string_view input_text) {
  json input = base::parse_json_or_discarded(input_text);
  // Text that is not JSON becomes an empty object, so hooks that need no event data, such as
  // recall-nudge, still answer.
  if (input.is_discarded()) input = json::object();
  if (name == "block") return block(input);
  if (name == "recall-gate") {
    auto transcript = gated_transcript(input);
    // Five tool uses are allowed before recall is demanded, so a short session is left alone. Any
    // recall in the transcript, however early, satisfies the gate.
    if (transcript && count_tool_uses(*transcript) >= 5 && transcript->find("\"action\":\"recall\"") == std::string::npos)
      return line(deny_output("No recall yet. Call code_memory(action=\"recall\", text=\"project context\") first to "
                              "restore session state before editing."));
    return "";
  }
  if (name == "save-gate") {
    // The client sets this flag when it is already continuing because of a stop hook. Blocking
    // again would keep the session from ever ending.
    if (input.is_object() && input.contains("stop_hook_active") && input["stop_hook_active"] == true) return "";
    auto transcript = gated_transcript(input);
    if (transcript && count_tool_uses(*transcript) >= 3 && transcript->find("\"action\":\"save\"") == std::string::npos)
      return line(json{{"decision", "block"},
                       {"reason", "Session has unsaved work. Call code_memory(action=\"save\", text=\"...\") with key "
                                  "findings before stopping."}});
    return "";
  }
  if (name == "save-nudge") {
    static const auto commit = base::Regex::compile(R"(git\s+commit)");
    if (commit && commit->is_match(shell_command(input)))
      return line(context_output("PostToolUse",
                                 "You committed. If this session produced decisions or context worth keeping: call "
                                 "code_memory(action=\"save\", text=\"...\")."));
    return "";
  }
  if (name == "ban-memory") {
    const std::string path = hook_file_path(input);
    if (path.find(".claude/projects/") != std::string::npos && path.find("/memory/") != std::string::npos)
      return line(deny_output("BANNED: do not write to .claude/projects/*/memory/ directly. Use "
                              "code_memory(action=\"save\") instead — it scopes the memory to the current project "
                              "automatically."));
    return "";
  }
  if (name == "recall-nudge")
    return line(context_output("SessionStart",
                               "FIRST STEP: call code_memory(action=\"recall\", text=\"project context decisions "
                               "preferences\") before any work. Restores prior session state. Skip only if user says "
                               "no recall."));
  if (name == "precompact") {
    precompact(input);
    return "";
  }
  if (name == "health") return health(input);
  return "";
}

void handle_hook_event(std::string_view name) {
  // Reads up to the end of the stream, so the answer comes only after the client closes its side
  // of the pipe.
  const std::string input(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
  const std::string answer = hook_answer(name, input);
  if (!answer.empty()) base::write_stdout(answer);
}

}  // namespace handlers_memory
