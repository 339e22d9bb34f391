// Building and writing JSON-RPC answers; see json_rpc_records.h.
#include "mcp/json_rpc_records.h"

#include <utility>

#include "records/json_reader.h"

namespace mcp {

namespace {

// The text of the top-level "id" member as written; empty when there is
// none or the line is not an object (the array form carries no raw id).
std::string raw_id_text(std::string_view line) {
  records::JsonReader reader(line);
  if (reader.peek() != records::TokenKind::Object || !reader.begin_object()) return {};
  std::string found;
  for (;;) {
    auto key = reader.next_key();
    if (!key || !*key) return found;
    auto value = reader.read_raw_value();
    if (!value) return {};
    if (**key == "id") found = std::string(*value);
  }
}

}  // namespace

base::Result<JsonRpcRequest> read_request_line(std::string_view line) {
  auto request = records::from_text<JsonRpcRequest>(line);
  if (request && request->id && request->id->is_number()) request->raw_id = raw_id_text(line);
  return request;
}

std::optional<base::Result<std::vector<std::string_view>>> batch_elements(std::string_view line) {
  records::JsonReader reader(line);
  if (reader.peek() != records::TokenKind::Array) return std::nullopt;
  std::vector<std::string_view> elements;
  if (auto opened = reader.begin_array(); !opened) return std::unexpected(opened.error());
  for (;;) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto element = reader.read_raw_value();
    if (!element) return std::unexpected(element.error());
    elements.push_back(*element);
  }
  reader.end_container();
  if (auto ended = reader.expect_end(); !ended) return std::unexpected(ended.error());
  return elements;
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

JsonRpcResponse invalid_request_response(std::string_view reason) {
  return error_response(nullptr, invalid_request_code, "Invalid Request: " + std::string(reason));
}

std::string response_line(const JsonRpcResponse& response) {
  std::string line = records::to_compact(response);
  if (response.raw_id.empty()) return line;
  // The id follows `jsonrpc`, the first member: put the text as sent in the
  // place of the value's own writing.
  const std::string head = R"({"jsonrpc":)" + records::to_compact(response.jsonrpc) + R"(,"id":)";
  const std::string written = records::to_compact(response.id);
  if (line.starts_with(head) && line.compare(head.size(), written.size(), written) == 0)
    line.replace(head.size(), written.size(), response.raw_id);
  return line;
}

}  // namespace mcp
