// The seam between a carrier and the protocol: whatever answers one read
// request. The session loop knows nothing of MCP methods beyond this.
//
// Implementations are called from many request threads at once and must
// be thread-safe.
#pragma once

#include "mcp/json_rpc_records.h"
#include "mcp/request_context.h"

namespace mcp {

class MethodHandler {
 public:
  virtual ~MethodHandler() = default;
  // Gives the response for the request; for a notification the answer is
  // never sent. May throw: the session answers a fault as -32603.
  virtual JsonRpcResponse handle_method(const JsonRpcRequest& request, RequestContext& context) = 0;
};

}  // namespace mcp
