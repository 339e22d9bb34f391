// Building the server state; see server_state.h.
#include "mcp/server_state.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <fmt/format.h>

#include "base/output.h"
#include "base/state_files.h"
#include "base/text.h"

namespace mcp {
namespace {

// Builds the shared server record from the environment and the project's state files, then words
// the refusal that depends on it. server_state_new fills the members without taking their locks,
// since no other thread holds the record until it is returned. Optional input that is absent
// leaves a default or an empty member, and the start goes on. destructive_tool_guard later reads
// just the moved flag and the root.
std::optional<std::string> read_kb_id(const std::filesystem::path& root) {
  auto content = base::read_state_file(root, "kb_id");
  if (!content) return std::nullopt;
  // A file holding "kb42" and a newline gives "kb42"; one of whitespace alone counts as no id.
  std::string text(base::trim(*content));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string make_session_id() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
  // The process id tells apart servers started within the same second; two calls in one process
  // within a second give the same text.
  return fmt::format("{}-{}", stamp, ::getpid());
}

std::shared_ptr<McpServerState> server_state_new(const std::filesystem::path& root) {
  auto state = std::make_shared<McpServerState>();
  state->root = root;

  state->compression.mode = compression_mode_from_env();
  state->compression.model = env_text("CV_OLLAMA_MODEL").value_or("llama3.2");
  if (state->compression.mode != CompressionMode::None)
    base::eprint("Compression enabled: {}\n", compression_mode_name(state->compression.mode));

  state->memory = memory_service_from_env();
  // Self-hosting is tested first because it counts as enabled without a key. The key itself is not
  // printed.
  if (state->memory.self_hosted) base::eprint("Cloud memory enabled (self-hosted: {})\n", state->memory.endpoint);
  else if (state->memory.key) base::eprint("Cloud memory enabled\n");

  state->kb_id = read_kb_id(root);
  if (state->kb_id) base::eprint("Project KB loaded: {}\n", *state->kb_id);

  state->agenda = std::make_shared<SharedAgenda>(root);
  state->dead_code = std::make_shared<SharedDeadGame>(root);
  state->session_id = make_session_id();
  state->max_output_chars = unsigned_env_or("CV_MAX_OUTPUT_CHARS", 32000);
  state->session_token_warn = unsigned_env_or("CV_SESSION_TOKEN_WARN", 8000);
  state->session_token_block = unsigned_env_or("CV_SESSION_TOKEN_BLOCK", 15000);

  // Deliberation files older than a week are stale; subfolders are kept.
  std::error_code ec;
  // Seven days of 86400 seconds. Taken from the file clock because last_write_time answers in that
  // clock, and times of different clocks do not compare.
  const auto cutoff = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(604800);
  // Only a real folder of the project: a planted link must not lead the
  // clean-up to files elsewhere.
  auto deliberation = base::state_path(root, "deliberation", base::StateAccess::Read);
  // The error-code forms keep a missing or unreadable folder from throwing: the loop then ends and
  // the start goes on.
  for (std::filesystem::directory_iterator it(deliberation ? *deliberation : std::filesystem::path(), ec), end;
       deliberation && !ec && it != end; it.increment(ec)) {
    // Separate from `ec`, so that trouble with one entry skips it without ending the walk.
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    auto modified = it->last_write_time(entry_ec);
    // The error must be tested first: a failed last_write_time returns the earliest time, which
    // would pass for an old file and have it removed.
    if (!entry_ec && modified < cutoff) std::filesystem::remove(it->path(), entry_ec);
  }
  return state;
}

std::optional<std::string> destructive_tool_guard(const McpServerState& state) {
  if (!state.root_moved.load()) return std::nullopt;
  std::string name = state.root.filename().string();
  // A root such as "/work/app/" has an empty filename, and "." or ".." names no project, so the
  // advice needs another word to show.
  if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name)) name = "original";
  return fmt::format(
      "🚨 Destructive tool blocked: code_switch_project pointed the graph at a different path than this MCP "
      "server's startup root ({}).\n\nThe filesystem root cannot be hot-swapped; writes would land in the wrong "
      "project.\n\nFix: switch back with code_switch_project(project=\"{}\"), OR restart the MCP server with "
      "`cvn mcp -p <new-path>`.",
      state.root.string(), name);
}

}  // namespace mcp
