// The conductor's JSON files and answers as text. Paths, titles and git
// messages can hold bytes that are not UTF-8; they are written with
// replacement characters rather than failing the whole write.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace conductor {

// Two-space indentation, no final line feed.
inline std::string pretty_json(const nlohmann::json& value) {
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}
inline std::string pretty_json(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// One line.
inline std::string compact_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace conductor
