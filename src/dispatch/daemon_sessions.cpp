// The daemon's MCP server; see daemon_sessions.h.
#include "dispatch/daemon_sessions.h"

#include <atomic>
#include <memory>

#include "backend/graph_write_record.h"
#include "dispatch/mcp_serving.h"
#include "mcp/daemon_connection.h"
#include "mcp/notifications.h"
#include "mcp/protocol_methods.h"
#include "mcp/request_pool.h"
#include "mcp/server_settings.h"
#include "remote/agent_start.h"

namespace dispatch {
namespace {

// Everything the connections share; built once and kept for the life of
// the process, since session threads use it until the process ends.
struct DaemonMcp {
  DaemonMcp(std::shared_ptr<mcp::McpServerState> served, const mcp::ServerPlugins& plugins)
      : state(std::move(served)),
        methods(*state, mcp::ProtocolServices{*plugins.catalogue, *plugins.tools, plugins.hooks,
                                              plugins.api_declarations}),
        clock(methods, last_tool_call),
        account(std::make_shared<mcp::DaemonRequestAccount>(state->quiesce)),
        pool(std::make_shared<mcp::RequestPool>(mcp::PoolLimits{.workers = mcp::serve_thread_count()})) {}

  std::shared_ptr<mcp::McpServerState> state;
  std::atomic<std::int64_t> last_tool_call{0};
  mcp::ProtocolMethods methods;
  mcp::ToolCallClock clock;
  std::shared_ptr<mcp::DaemonRequestAccount> account;
  // The tool calls of every connection share the daemon's serving workers.
  std::shared_ptr<mcp::RequestPool> pool;
};

class DaemonSession final : public workspace::SessionServer {
 public:
  explicit DaemonSession(DaemonMcp& server) : server_(server) {}
  // A socket connection: one descriptor both ways.
  base::Status serve(int in_fd, int out_fd) override {
    if (in_fd != out_fd) return base::fail("a daemon session needs one connection descriptor");
    struct Counted {
      std::atomic<std::size_t>& connections;
      explicit Counted(std::atomic<std::size_t>& cell) : connections(cell) { connections.fetch_add(1); }
      ~Counted() { connections.fetch_sub(1); }
    } counted(server_.state->daemon_connections);
    mcp::serve_daemon_connection(in_fd, server_.clock, server_.account, server_.pool);
    return {};
  }

 private:
  DaemonMcp& server_;
};

}  // namespace

base::Result<workspace::DaemonServer> start_daemon_server(const std::filesystem::path& root, bool no_watch) {
  // The daemon forwards no notes (its sessions have no notification
  // forwarders): they must not pile up for the life of the process.
  mcp::drop_notifications();
  mcp::ServerPlugins plugins = mcp_server_plugins();
  auto prepared = mcp::prepare_server({.project_root = root, .no_watch = no_watch}, plugins);
  if (!prepared) return std::unexpected(prepared.error());
  // Never freed: the process ends with it.
  auto* server = new DaemonMcp(prepared->state, plugins);
  mcp::QuiesceState& cells = *server->state->quiesce;
  agent::start_agent_loop_if_enrolled(server->state, *plugins.tools);
  return workspace::DaemonServer{
      .activity = {.requests_in_progress = cells.in_flight,
                   .last_activity = cells.last_activity_secs,
                   .quiesced = cells.quiesced,
                   .last_tool_call = server->last_tool_call},
      .make_session = [server] { return std::make_unique<DaemonSession>(*server); },
      // Left behind, a no-watch server beside the graph took the gone
      // daemon's record for a writer still at work, and waited on each
      // look after an unrecorded write for a record that never came.
      .before_idle_exit =
          [state = server->state] {
            if (state->write_recorder) state->write_recorder->withdraw();
          },
  };
}

}  // namespace dispatch
