// The MCP methods: `initialize`, `initialized`, `notifications/initialized`,
// `tools/list`, `tools/call`, `resources/list` and `resources/read`. Every
// other name is an unknown method. Every failure is answered with -32603;
// requests without an id run nothing.
//
// Thread-safe: one object serves every request of a server.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "index/index_progress.h"
#include "mcp/bounded_answer.h"
#include "mcp/method_handler.h"
#include "mcp/server_state.h"
#include "mcp/tool_call.h"
#include "mcp/tool_catalogue.h"
#include "mcp/tool_dispatcher.h"

namespace mcp {

inline constexpr const char* protocol_version = "2024-11-05";
inline constexpr const char* server_name = "corvane";
inline constexpr const char* server_version = "0.9.183";
inline constexpr const char* api_types_uri = "corvane://types/api.d.ts";

// The instruction text of the initialize result (six lines, no final line feed).
std::string initialize_instructions();
nlohmann::json initialize_result();
nlohmann::json offered_resource();

// Stores the client label ("name@version", "name" or "unknown") once.
void record_client_info(McpServerState& state, const std::optional<nlohmann::json>& params);

struct ProtocolServices {
  ToolCatalogue& catalogue;
  const ToolTable& tools;
  ToolCallHooks hooks;
  // The declarations served as the API types resource; the script tool's
  // own generator plugs in here.
  std::function<std::string()> api_declarations;
};

class ProtocolMethods final : public MethodHandler {
 public:
  ProtocolMethods(McpServerState& state, ProtocolServices services) : state_(state), services_(std::move(services)) {}
  JsonRpcResponse handle_method(const JsonRpcRequest& request, RequestContext& context) override;
  // `tools/call` runs under the called tool's limit from the tool table;
  // every other method under the session default.
  RequestLimit request_limit(const JsonRpcRequest& request) const override;
  // Everything but a `tools/call` with an id.
  bool runs_inline(const JsonRpcRequest& request) const override;
  // `notifications/cancelled`: its `requestId`.
  std::optional<nlohmann::json> cancelled_request(const JsonRpcRequest& request) const override;

 private:
  // `tools/call`, also while the start-up work runs (see startup_gate.h).
  std::expected<nlohmann::json, std::string> call_tool_at_any_time(const std::optional<nlohmann::json>& params,
                                                                   RequestContext& context);
  // A call while the server hands over to the whole graph once the
  // start-up index of an empty graph is done (see StartupGate::hand_over);
  // `reading` is the index's last.
  std::expected<nlohmann::json, std::string> call_tool_during_hand_over(
      const std::string& tool, const std::optional<nlohmann::json>& params, RequestContext& context,
      std::chrono::steady_clock::time_point arrived, const indexing::IndexProgress::Reading& reading);
  // The answer of a lookup by its bound from `arrived` (see answer_by),
  // the call told apart from others by its tool, arguments and
  // `key_suffix`.
  BoundedAnswer bounded_lookup(const std::string& tool, const std::optional<nlohmann::json>& params,
                               const RequestContext& context, std::chrono::steady_clock::time_point arrived,
                               std::string_view key_suffix = {});
  // A call's answer in place of its tool's while the start-up work runs,
  // counted for its session (see counted_stand_in_answer).
  nlohmann::json stand_in(const std::optional<nlohmann::json>& params, const RequestContext& context,
                          std::string text);
  // The answer with what it must say of the files that changed while no
  // server ran and are not taken in yet (see changes_at_start_notice).
  // `before` is the reading made before the answer read the graph: a file
  // taken in, or a linking that ended, while it read may not show in it.
  MethodResult with_changes_at_start_notice(MethodResult answer,
                                            const watcher::ChangesAtStart::Reading& before) const;
  std::expected<nlohmann::json, std::string> read_resource(const std::optional<nlohmann::json>& params) const;

  McpServerState& state_;
  ProtocolServices services_;
};

}  // namespace mcp
