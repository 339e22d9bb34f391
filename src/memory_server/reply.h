// What a memory-server route answers, apart from the HTTP framework: a
// status, a body and its content type. JSON objects the server writes have
// their keys in ascending byte order (nlohmann::json keeps them sorted).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace memory_server {

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// 200 with {"code":0,"data":<data>}.
Reply success(nlohmann::json data);
// The status with {"code":-1,"message":<message>}.
Reply error_response(int status, std::string_view message);
// A plain-text answer (the framework's rejections, /health).
Reply plain(int status, std::string body);

// A 32-bit value widened to a double, or null when it is not finite.
nlohmann::json float_json(float value);

}  // namespace memory_server
