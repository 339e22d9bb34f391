// MCP sessions on the per-project daemon's socket connections. Every
// connection gets its own session over one server state shared by all of
// them; what the daemon needs to know of the requests goes through the
// state's `QuiesceState`:
//   - every request line counts: in flight while it runs, and when it
//     ends its start time becomes the last activity;
//   - the first request that finds the daemon quiesced clears the flag and
//     catches up on the paths the watcher recorded meanwhile, before its
//     own time limit starts;
//   - the end of each `tools/call` is the daemon's last tool call, which
//     its health file reports.
// Thread-safe: one account and one handler serve every connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "mcp/method_handler.h"
#include "mcp/server_state.h"
#include "mcp/session.h"

namespace mcp {

// Reruns indexing over the changed paths; none until the indexing
// pipeline joins the server.
using CatchUpIndex = std::function<base::Status(const std::vector<std::string>& paths)>;

class DaemonRequestAccount final : public RequestObserver {
 public:
  DaemonRequestAccount(std::shared_ptr<QuiesceState> quiesce, CatchUpIndex catch_up = {})
      : quiesce_(std::move(quiesce)), catch_up_(std::move(catch_up)) {}

  // Counts the request in and, when it is the one that resumes the
  // daemon, runs the catch-up. The token is the start in Unix seconds.
  std::uint64_t request_started() override;
  void request_finished(std::uint64_t started_at) override;

 private:
  void resume_from_quiesce();

  std::shared_ptr<QuiesceState> quiesce_;
  CatchUpIndex catch_up_;
};

// Passes requests to the protocol and notes the end of every `tools/call`
// in Unix seconds.
class ToolCallClock final : public MethodHandler {
 public:
  ToolCallClock(MethodHandler& inner, std::atomic<std::int64_t>& last_tool_call)
      : inner_(inner), last_tool_call_(last_tool_call) {}
  JsonRpcResponse handle_method(const JsonRpcRequest& request, RequestContext& context) override;
  RequestLimit request_limit(const JsonRpcRequest& request) const override { return inner_.request_limit(request); }
  bool runs_inline(const JsonRpcRequest& request) const override { return inner_.runs_inline(request); }

 private:
  MethodHandler& inner_;
  std::atomic<std::int64_t>& last_tool_call_;
};

// Serves one accepted connection until the client ends its input, lets
// the requests in flight finish (up to 130 s) and writes what is queued.
// When it returns no thread of the session touches `fd` any more, so the
// caller may close it without a later write landing on a reused
// descriptor.
// Every connection's tool calls run on the daemon's one `pool`.
void serve_daemon_connection(int fd, MethodHandler& handler, std::shared_ptr<RequestObserver> observer,
                             std::shared_ptr<RequestPool> pool);

}  // namespace mcp
