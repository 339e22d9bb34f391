// The one client of the cloud memory service (hosted, or a self-hosted
// server speaking the same interface, the program's own memory server
// among them). Callers speak the hosted vocabulary; `memos_request`
// translates paths and fields for a self-hosted service.
//
// Everything here blocks the calling tool task for at most the request's
// 30-second limit and holds no lock across a request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"

namespace handlers_memory {

// Every body that names a user names the agent so.
inline constexpr std::string_view kCloudUserId = "claude-code";

// The refusal when the cloud is asked for and nothing is configured: no
// key ships with the program.
inline constexpr std::string_view kCloudUnavailable =
    "Cloud memory unavailable: set CV_MEMOS_KEY and CV_MEMOS_ENDPOINT, or CV_MEMOS_SELF_HOSTED or CV_MEMOS_LOCAL.";

// Self-hosted, or a key and an address.
bool cloud_available(const mcp::McpServerState& state);
// The key of a call: the configured one, or empty.
std::string call_key(const mcp::McpServerState& state);

// The memory scope: the project's own, keyed by its real path
// (local_memory::path_namespace), so two checkouts of one folder name never
// share cloud conversations. `CVN_MEMORY_SCOPE` (trimmed, when not empty)
// picks a scope of the user's choosing; set to the folder name of the
// project (as agent worktrees have it, with `CVN_GRAPH_SCOPE` naming the
// main checkout) it means that project's own scope.
std::string memory_scope(const mcp::McpServerState& state);
// The scope older versions used, the folder name alone ("default" for a
// root without one), when it differs from `memory_scope`: conversations
// stored under it stay readable while the project's own scope is empty.
std::optional<std::string> earlier_memory_scope(const mcp::McpServerState& state);
// The namespace of the local memory store: `memory_scope`, with a store
// made under the folder name alone taken over
// (local_memory::project_namespace).
base::Result<std::string> local_memory_scope(const mcp::McpServerState& state);
// The root's last component (invalid UTF-8 replaced), or `fallback`.
std::string project_name(const std::filesystem::path& root, std::string_view fallback);

std::optional<std::string> project_kb_id(mcp::McpServerState& state);
// Sets the id and writes `.cvn/kb_id` when none is set yet; false (and
// nothing changed) when one was already set.
bool adopt_project_kb_id(mcp::McpServerState& state, const std::string& id);

// The hosted path as the self-hosted service names it.
std::string self_hosted_path(std::string_view path);
// The body as the self-hosted service reads it.
nlohmann::json self_hosted_body(std::string_view path, nlohmann::json body);

// One POST of the body; the reply parsed, or one of the four error texts.
// Redirects are followed up to five times; `Authorization` goes only to
// the host it was configured for.
std::expected<nlohmann::json, std::string> memos_request(const mcp::McpServerState& state, std::string_view path,
                                                         std::string_view key, const nlohmann::json& body);

// A reply whose `code` is 0 or 200.
bool reply_ok(const nlohmann::json& reply);
// The reply's `message` when it is text, else `fallback`.
std::string reply_message(const nlohmann::json& reply, std::string_view fallback);

// Whether a memory search's `data` lists any memory, preference or skill.
bool cloud_memories_found(const mcp::McpServerState& state, const nlohmann::json& data);
// The text of a memory search's `data`, hosted or self-hosted layout.
std::string format_cloud_memories(const mcp::McpServerState& state, const nlohmann::json& data,
                                  std::string_view project, std::string_view query);

// Creates the project knowledge base when none is set; its id, or an error.
std::expected<std::string, std::string> ensure_project_kb(mcp::McpServerState& state, std::string_view key,
                                                          std::string_view scope);

// Lines that look like they hold a secret replaced by the marker, and every
// PEM block removed whole; lines end at "\n" (a "\r" before it dropped).
std::string redact_secrets(std::string_view code);

// The cloud chat's answer to a question about code (redacted first).
std::expected<std::string, std::string> cloud_digest(mcp::McpServerState& state, std::string_view data,
                                                     std::string_view question);

// `.cvn/digests.json`: a digest stored at the current HEAD, or none.
std::optional<std::string> load_cached_digest(mcp::McpServerState& state, std::string_view key);
void cloud_store_digest(mcp::McpServerState& state, std::string_view key, std::string_view digest);
// `git rev-parse --short HEAD` in the root, trimmed; none when git cannot run.
std::optional<std::string> current_git_hash(const mcp::McpServerState& state);

// Why a text is not JSON, in the parser's words.
std::string json_error_text(std::string_view text);

// The text cut to at most `bytes` bytes on a character boundary.
std::string cut_text(std::string_view text, std::size_t bytes);

}  // namespace handlers_memory
