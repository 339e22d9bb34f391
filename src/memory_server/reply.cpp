/*
 * Builds the JSON envelopes and plain-text replies that route handlers return, with code 0 marking
 * success and -1 an error.
 */
#include "memory_server/reply.h"

#include <cmath>

namespace memory_server {

Reply success(nlohmann::json data) {
  nlohmann::json envelope = {{"code", 0}, {"data", std::move(data)}};
  // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD instead, so a
  // damaged stored text still gets an answer.
  return {200, envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json"};
}

Reply error_response(int status, std::string_view message) {
  nlohmann::json envelope = {{"code", -1}, {"message", std::string(message)}};
  return {status, envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json"};
}

Reply plain(int status, std::string body) { return {status, std::move(body), "text/plain; charset=utf-8"}; }

nlohmann::json float_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  return static_cast<double>(value);
}

}  // namespace memory_server
