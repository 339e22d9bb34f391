// One console session's logic, apart from the websocket it runs over: the
// greeting, queue-first serving, the answers the session builds itself, the
// read-only rules and what ends the session. The transport (TLS websocket)
// delivers the console's messages into the session's queue and sends what
// the session hands it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "mcp/server_state.h"
#include "remote/agent_loop.h"
#include "remote/console_frames.h"
#include "remote/enrollment_marker_record.h"

namespace agent {

// The sending half of the connection.
class ConsoleSocket {
 public:
  virtual ~ConsoleSocket() = default;
  virtual base::Status send_text(const std::string& text) = 0;
  virtual base::Status send_pong(const std::string& payload) = 0;
};

// The answers and runners of the other console features. An empty slot
// leaves its frames unanswered until that feature is wired in.
struct ConsoleServices {
  std::function<nlohmann::json(const std::shared_ptr<mcp::McpServerState>&, const std::string& id)> graph_response;
  std::function<nlohmann::json(const std::shared_ptr<mcp::McpServerState>&, const std::string& id)>
      summary_response;
  std::function<nlohmann::json(const std::shared_ptr<mcp::McpServerState>&, const std::string& id,
                               const nlohmann::json& spec)>
      template_analysis;
  std::function<void(const std::shared_ptr<mcp::McpServerState>&, mcp::EventSender, const remote::inbound::TaskRequest&,
                     bool read_only)>
      run_task;
  std::function<void(const std::string& id)> cancel_task;
  std::function<void(const std::shared_ptr<mcp::McpServerState>&, mcp::EventSender,
                     const remote::inbound::PlanExecute&, bool read_only)>
      run_plan;
  // The declared actions as the "actions_response" list, or the loader's
  // message.
  std::function<base::Result<nlohmann::json>(const std::filesystem::path& root)> load_actions;
  std::function<void(const std::filesystem::path& root, const std::string& name, const std::string& id,
                     mcp::EventSender)>
      run_action;
};

struct SessionContext {
  remote::EnrollmentMarker marker;
  std::shared_ptr<mcp::McpServerState> state;
  std::shared_ptr<OutboundQueue> queue;
  ConsoleServices services;
};

// `<root>/.cvn/profile.json`: the console's last accepted profile.
std::optional<nlohmann::json> read_profile(const std::filesystem::path& root);
base::Status write_profile(const std::filesystem::path& root, const nlohmann::json& stack);

// The "done" event that refuses an action run on a read-only machine.
std::optional<nlohmann::json> refuse_action_if_read_only(bool read_only, const std::string& id);

// Sends hello and the profile push; false when hello could not be sent
// (the session then ends asking for a reconnect).
bool greet(ConsoleSocket& socket, const SessionContext& context);

// Serves until the connection ends: true asks for a reconnect, false means
// the console closed with 4401.
bool serve(ConsoleSocket& socket, SessionContext& context);

// Tests only: forget that a "ready" frame was seen in this process.
void reset_ready_seen_for_testing();

}  // namespace agent
