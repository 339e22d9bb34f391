// Building and writing JSON-RPC answers; see json_rpc_records.h.
#include "mcp/json_rpc_records.h"

#include <utility>

namespace mcp {

base::Result<JsonRpcRequest> read_request_line(std::string_view line) {
  return records::from_text<JsonRpcRequest>(line);
}

JsonRpcResponse success_response(nlohmann::json id, nlohmann::json result) {
  JsonRpcResponse response;
  response.id = std::move(id);
  response.result = std::move(result);
  return response;
}

JsonRpcResponse error_response(nlohmann::json id, std::int32_t code, std::string message) {
  JsonRpcResponse response;
  response.id = std::move(id);
  response.error = JsonRpcError{code, std::move(message)};
  return response;
}

JsonRpcResponse parse_error_response(const base::Error& read_error) {
  // Nothing of an unreadable line is trusted, its id included.
  return error_response(nullptr, parse_error_code, "Parse error: " + read_error.message());
}

std::string response_line(const JsonRpcResponse& response) { return records::to_compact(response); }

}  // namespace mcp
