// How the workflow tools read their arguments: a key of another JSON type
// than the one asked for counts as absent, so its default applies (or, for
// a required key, the tool's own "Missing …" text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace handlers_workflow {

// The string under `key`; none when absent, of another type, or the
// arguments are not an object.
std::optional<std::string> string_arg(const nlohmann::json& arguments, std::string_view key);
// The string under `key` trimmed; none also when it is blank.
std::optional<std::string> trimmed_arg(const nlohmann::json& arguments, std::string_view key);
// A JSON boolean under `key`, else `fallback`.
bool bool_arg(const nlohmann::json& arguments, std::string_view key, bool fallback);
// Any JSON number (integer or fraction) under `key`.
std::optional<double> number_arg(const nlohmann::json& arguments, std::string_view key);
// A non-negative JSON integer under `key` (a negative, fractional or text
// value counts as absent).
std::optional<std::uint64_t> count_arg(const nlohmann::json& arguments, std::string_view key);
// The value under `key` when it is an array.
const nlohmann::json* array_arg(const nlohmann::json& arguments, std::string_view key);
// The string elements of an array, others skipped.
std::vector<std::string> string_elements(const nlohmann::json& array);

// 0 → 1, above `maximum` → `maximum`, absent → `fallback`.
std::uint64_t clamped_count(const nlohmann::json& arguments, std::string_view key, std::uint64_t fallback,
                            std::uint64_t maximum);

// The text a failed operation gives a tool's caller: message and causes.
std::string error_text(const base::Error& error);

}  // namespace handlers_workflow
