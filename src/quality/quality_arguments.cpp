/*
 * Reads optional counts from a tool's JSON arguments, treating unusable values as absent so that
 * callers can fall back to a default.
 */
#include "quality/quality_arguments.h"

#include "tools/navigation/conventions.h"

namespace handlers_quality {

std::optional<std::uint64_t> optional_count(const nlohmann::json& arguments, std::string_view key) {
  const nlohmann::json* value = handlers_core::argument_value(arguments, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // Signed values arrive here, and the sign is checked before the cast because a negative number
  // would become a huge count.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  return std::nullopt;
}

std::uint64_t count_or(const nlohmann::json& arguments, std::string_view key, std::uint64_t fallback) {
  return optional_count(arguments, key).value_or(fallback);
}

}  // namespace handlers_quality
