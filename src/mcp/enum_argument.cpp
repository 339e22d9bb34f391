// Enumerated arguments; see enum_argument.h.
#include "mcp/enum_argument.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace mcp {
namespace {

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> enum_argument(const nlohmann::json& arguments,
                                                                     std::string_view key,
                                                                     std::initializer_list<std::string_view> allowed,
                                                                     EnumCase match) {
  if (!arguments.is_object()) return std::nullopt;
  const auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_string()) return std::nullopt;
  std::string value = found->get<std::string>();
  if (value.empty()) return std::nullopt;
  for (std::string_view candidate : allowed)
    if (match == EnumCase::Exact ? value == candidate : same_ignoring_ascii_case(value, candidate)) return value;
  return std::unexpected(fmt::format("Invalid {} '{}'. Must be one of: {}", key, value, fmt::join(allowed, ", ")));
}

}  // namespace mcp
