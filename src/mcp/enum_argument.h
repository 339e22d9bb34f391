// Reading an argument whose values the tool's schema names (an `enum`):
// a JSON string among them is taken, a value of another JSON type (or the
// empty string) counts as absent, and any other string is refused with a
// clear error naming the allowed values, rather than quietly acting as the
// default.
//
// Pure; safe from any thread.
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mcp {

enum class EnumCase { Exact, IgnoreAsciiCase };

// The value as given (absent: none), or the error text "Invalid {key}
// '{value}'. Must be one of: {allowed, joined by ", "}".
std::expected<std::optional<std::string>, std::string> enum_argument(const nlohmann::json& arguments,
                                                                     std::string_view key,
                                                                     std::initializer_list<std::string_view> allowed,
                                                                     EnumCase match = EnumCase::Exact);

}  // namespace mcp
