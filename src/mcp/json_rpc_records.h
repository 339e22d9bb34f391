// The three records of the JSON-RPC conversation between an agent client and
// the MCP server: the request read from each incoming line, the response
// written back as one compact line, and the error a failed response carries.
//
// Only the forms live here; what each method does, the time-out and the
// dispatch of tools belong to the server. The records are plain values and
// are safe to copy between request tasks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace mcp {

// The codes the server answers with.
inline constexpr std::int32_t parse_error_code = -32700;       // the line is not a request
inline constexpr std::int32_t invalid_request_code = -32600;   // an element of a batch is not a request
inline constexpr std::int32_t method_not_found_code = -32601;  // no such method
inline constexpr std::int32_t server_busy_code = -32000;       // the request queue is full
inline constexpr std::int32_t internal_error_code = -32603;    // every other failure

// One incoming line. `jsonrpc` is kept as sent and never compared with
// "2.0". `id` and `params` are free JSON values; a null reads as absent, so
// a request whose id is null is a notification like one without an id.
struct JsonRpcRequest {
  std::string jsonrpc;
  std::optional<nlohmann::json> id;
  std::string method;
  std::optional<nlohmann::json> params;
  // A numeric id as the client wrote it (123456789012345678901234567890 is
  // no number any JSON value here holds exactly); empty for other ids.
  std::string raw_id;

  bool is_notification() const { return !id.has_value(); }
};

struct JsonRpcError {
  std::int32_t code = 0;
  std::string message;  // no `data` member is ever written
};

// One answer. A response built by the helpers below carries exactly one of
// `result` and `error`; the absent one is left out, key included.
struct JsonRpcResponse {
  std::string jsonrpc = "2.0";
  nlohmann::json id;  // the request's id unchanged; null when the line did not read
  std::optional<nlohmann::json> result;
  std::optional<JsonRpcError> error;
  // When set, written in place of `id`: the request's numeric id exactly as
  // sent (see JsonRpcRequest::raw_id).
  std::string raw_id;
};

// Reads one line (without its line end) as a request; only white space may
// surround the value. The error is the record reader's text with position.
base::Result<JsonRpcRequest> read_request_line(std::string_view line);

// A line whose value is a JSON array is a batch: the texts of its elements
// as sent, each to be read as a request of its own. None when the line is
// not an array; an error (the reader's text) when the array is not JSON.
std::optional<base::Result<std::vector<std::string_view>>> batch_elements(std::string_view line);

JsonRpcResponse success_response(nlohmann::json id, nlohmann::json result);
JsonRpcResponse error_response(nlohmann::json id, std::int32_t code, std::string message);
// The answer to a line that did not read as a request: id null, code
// -32700, "Parse error: " and the reader's text.
JsonRpcResponse parse_error_response(const base::Error& read_error);
// The answer to an element of a batch that is not a request: id null, code
// -32600, "Invalid Request" and why.
JsonRpcResponse invalid_request_response(std::string_view reason);

// The response as the one compact line the carrier sends (without "\n").
std::string response_line(const JsonRpcResponse& response);

}  // namespace mcp

template <>
struct records::RecordSchema<mcp::JsonRpcRequest> {
  static constexpr std::string_view name = "JsonRpcRequest";
  static auto fields() {
    using R = mcp::JsonRpcRequest;
    return std::make_tuple(field("jsonrpc", &R::jsonrpc), field("id", &R::id).optional(),
                           field("method", &R::method), field("params", &R::params).optional());
  }
};

template <>
struct records::RecordSchema<mcp::JsonRpcError> {
  static constexpr std::string_view name = "JsonRpcError";
  static auto fields() {
    using R = mcp::JsonRpcError;
    return std::make_tuple(field("code", &R::code), field("message", &R::message));
  }
};

template <>
struct records::RecordSchema<mcp::JsonRpcResponse> {
  static constexpr std::string_view name = "JsonRpcResponse";
  static auto fields() {
    using R = mcp::JsonRpcResponse;
    return std::make_tuple(field("jsonrpc", &R::jsonrpc), field("id", &R::id),
                           field("result", &R::result).optional().skip_when_absent(),
                           field("error", &R::error).optional().skip_when_absent());
  }
};
