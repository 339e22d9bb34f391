// Argument reading of the workflow tools; see workflow_arguments.h.
#include "tools/workflow/workflow_arguments.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace handlers_workflow {

namespace {

const nlohmann::json* value_at(const nlohmann::json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(key);
  return it == arguments.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> string_arg(const nlohmann::json& arguments, std::string_view key) {
  const auto* value = value_at(arguments, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::string> trimmed_arg(const nlohmann::json& arguments, std::string_view key) {
  auto text = string_arg(arguments, key);
  if (!text) return std::nullopt;
  std::string trimmed(base::trim_white_space(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool bool_arg(const nlohmann::json& arguments, std::string_view key, bool fallback) {
  const auto* value = value_at(arguments, key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::optional<double> number_arg(const nlohmann::json& arguments, std::string_view key) {
  const auto* value = value_at(arguments, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::optional<std::uint64_t> count_arg(const nlohmann::json& arguments, std::string_view key) {
  const auto* value = value_at(arguments, key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer()) {
    auto n = value->get<std::int64_t>();
    if (n >= 0) return static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

const nlohmann::json* array_arg(const nlohmann::json& arguments, std::string_view key) {
  const auto* value = value_at(arguments, key);
  return value && value->is_array() ? value : nullptr;
}

std::vector<std::string> string_elements(const nlohmann::json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const auto& element : array)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

std::uint64_t clamped_count(const nlohmann::json& arguments, std::string_view key, std::uint64_t fallback,
                            std::uint64_t maximum) {
  auto n = count_arg(arguments, key);
  if (!n) return fallback;
  return std::clamp<std::uint64_t>(*n, 1, maximum);
}

std::string error_text(const base::Error& error) { return error.one_line(); }

}  // namespace handlers_workflow
