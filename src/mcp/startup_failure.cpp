// See startup_failure.h.
#include "mcp/startup_failure.h"

namespace mcp {

StartupFailure::StartupFailure(const base::Error& error)
    : text_("The cvn MCP server could not start: " + error.one_line()) {}

// The method is not looked at; a request without an id gets the error with a null id.
JsonRpcResponse StartupFailure::handle_method(const JsonRpcRequest& request, RequestContext& /*context*/) {
  return error_response(request.id.value_or(nullptr), internal_error_code, text_);
}

}  // namespace mcp
