// The question tools: `code_smart_read`, `code_smart_grep` and
// `code_smart_diff` gather what `code_get`, `code_grep` or
// `code_diff_context` print and, when a memory service is configured, send
// it with the question to the service's digest, whose short answer replaces
// the raw text; `code_smart_context` answers about one symbol from the
// project's digest cache, the service's memory or a fresh digest, always
// followed by the symbol's callers and callees. Without a service the tools
// answer with the gathered text unchanged: no code leaves the machine.
//
// The memory-service client lives in a library above this one, so its
// routines reach these tools through `MemoryDigestServices`, filled where
// the server's tools are registered (tests pass fakes).
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_smart {

struct MemoryDigestServices {
  // Whether the server has a memory service to ask.
  std::function<bool(const mcp::McpServerState&)> configured;
  // The key a call sends (empty for a self-hosted service without one).
  std::function<std::string(const mcp::McpServerState&)> call_key;
  std::function<std::expected<nlohmann::json, std::string>(const mcp::McpServerState&, std::string_view path,
                                                           std::string_view key, const nlohmann::json& body)>
      memos_request;
  std::function<std::expected<std::string, std::string>(mcp::McpServerState&, std::string_view data,
                                                        std::string_view question)>
      cloud_digest;
  std::function<std::optional<std::string>(mcp::McpServerState&, std::string_view key)> load_cached_digest;
  std::function<void(mcp::McpServerState&, std::string_view key, std::string_view digest)> cloud_store_digest;

  // A server without the client wired in has no service to ask.
  bool ready(const mcp::McpServerState& state) const {
    return configured && cloud_digest && configured(state);
  }
};

mcp::ToolResult handle_code_smart_read(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& context, const MemoryDigestServices& services);
mcp::ToolResult handle_code_smart_grep(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& context, const MemoryDigestServices& services);
mcp::ToolResult handle_code_smart_diff(mcp::McpServerState& state, const nlohmann::json& arguments,
                                       mcp::RequestContext& context, const MemoryDigestServices& services);
mcp::ToolResult handle_code_smart_context(mcp::McpServerState& state, const nlohmann::json& arguments,
                                          mcp::RequestContext& context, const MemoryDigestServices& services);

// "  {label}: (none)", or the first 12 names joined by ", " and " … +{n}"
// for the n beyond them.
std::string format_name_list(std::string_view label, const std::vector<std::string>& names);

}  // namespace handlers_smart
