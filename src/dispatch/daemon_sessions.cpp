// The daemon's MCP server; see daemon_sessions.h.
#include "dispatch/daemon_sessions.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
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

// Whether the peer hung up before it sent a byte, looked for while the
// connection is young (a second at most): a launcher's look for a live
// daemon (workspace::daemon::socket_alive) connects and hangs up so. One
// that stays quiet longer is served as a session.
bool hung_up_unheard(int fd) {
  pollfd watch{.fd = fd, .events = POLLIN, .revents = 0};
  int ready = 0;
  do ready = ::poll(&watch, 1, 1000);
  while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  char byte = 0;
  ssize_t got = 0;
  do got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  while (got < 0 && errno == EINTR);
  return got == 0;
}

class DaemonSession final : public workspace::SessionServer {
 public:
  explicit DaemonSession(DaemonMcp& server) : server_(server) {}
  // A socket connection: one descriptor both ways.
  base::Status serve(int in_fd, int out_fd) override {
    if (in_fd != out_fd) return base::fail("a daemon session needs one connection descriptor");
    // Counted as an agent's session until its thread saw the hang-up, such
    // a look made a project switch refuse for an agent that was not there.
    if (hung_up_unheard(in_fd)) return {};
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
