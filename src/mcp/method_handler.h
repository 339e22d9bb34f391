// The seam between a carrier and the protocol: whatever answers one read
// request. The session loop knows nothing of MCP methods beyond this.
//
// Implementations are called from many request threads at once and must
// be thread-safe.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "mcp/json_rpc_records.h"
#include "mcp/request_context.h"
#include "mcp/request_limit.h"

namespace mcp {

class MethodHandler {
 public:
  virtual ~MethodHandler() = default;
  // Gives the response for the request; for a notification the answer is
  // never sent. May throw: the session answers a fault as -32603.
  virtual JsonRpcResponse handle_method(const JsonRpcRequest& request, RequestContext& context) = 0;
  // How long the request may run before the session answers it with a
  // time-out. Asked once, before the method starts; a throw counts as the
  // session default.
  virtual RequestLimit request_limit(const JsonRpcRequest& /*request*/) const { return RequestLimit::session_default(); }
  // True for a request whose method answers at once and never waits (the
  // protocol's own methods, notifications): the carrier runs it on its
  // reader, outside the request pool, so a pool busy with long tool calls
  // never holds up `initialize` or `ping`.
  virtual bool runs_inline(const JsonRpcRequest& /*request*/) const { return false; }
  // For a notification by which the client withdraws one of its requests,
  // the id of that request; none for every other line. The carrier then
  // sends no answer to it and tells its work to stop.
  virtual std::optional<nlohmann::json> cancelled_request(const JsonRpcRequest& /*request*/) const {
    return std::nullopt;
  }
};

}  // namespace mcp
