// Argument rules the quality tools share beyond the navigation tools'
// readers (tools/navigation/conventions.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace handlers_quality {

// A JSON integer that is not negative, else none: a string, a fraction, an
// exponent form, a negative number or null count as absent.
std::optional<std::uint64_t> optional_count(const nlohmann::json& arguments, std::string_view key);
std::uint64_t count_or(const nlohmann::json& arguments, std::string_view key, std::uint64_t fallback);

}  // namespace handlers_quality
