// See argument_types.h.
#include "catalogue/argument_types.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "base/json_text.h"
#include "catalogue/tool_definition.h"
#include "mcp/tool_call.h"

namespace mcp {
namespace {

// Per tool, its required arguments whose schema type is exactly "string".
using RequiredTexts = std::map<std::string, std::vector<std::string>, std::less<>>;

const RequiredTexts& required_texts() {
  static RequiredTexts table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (const ToolDefinition& tool : tool_catalogue()) {
      const nlohmann::json schema = base::parse_json_or_discarded(tool.input_schema);
      if (!schema.is_object() || !schema.contains("required") || !schema["required"].is_array()) continue;
      const nlohmann::json properties = schema.value("properties", nlohmann::json::object());
      std::vector<std::string> keys;
      for (const auto& key : schema["required"]) {
        if (!key.is_string()) continue;
        auto property = properties.find(key.get<std::string>());
        if (property != properties.end() && property->is_object() && property->value("type", nlohmann::json()) == "string")
          keys.push_back(key.get<std::string>());
      }
      if (!keys.empty()) table.emplace(std::string(tool.name), std::move(keys));
    }
  });
  return table;
}

// Per tool, each argument's schema (its "type", and for arrays and objects
// the "items" and "properties" the elements are checked against).
using DeclaredTypes = std::map<std::string, std::map<std::string, nlohmann::json, std::less<>>, std::less<>>;

const DeclaredTypes& declared_types() {
  static DeclaredTypes table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (const ToolDefinition& tool : tool_catalogue()) {
      const nlohmann::json schema = base::parse_json_or_discarded(tool.input_schema);
      if (!schema.is_object() || !schema.contains("properties") || !schema["properties"].is_object()) continue;
      auto& arguments = table[std::string(tool.name)];
      for (const auto& [name, property] : schema["properties"].items())
        if (property.is_object()) arguments.emplace(name, property);
    }
  });
  return table;
}

// The JSON types a schema allows, as it writes them; empty for any value.
std::vector<std::string> allowed_types(const nlohmann::json& property) {
  std::vector<std::string> allowed;
  const auto type = property.find("type");
  if (type == property.end()) return allowed;
  if (type->is_string()) allowed.push_back(type->get<std::string>());
  if (type->is_array())
    for (const auto& one : *type)
      if (one.is_string()) allowed.push_back(one.get<std::string>());
  return allowed;
}

// An integer the handlers read (`optional_integer`): a JSON integer within
// the signed 64-bit range. 0.5, 5.0 and 9223372036854775808 are passed over
// by them for their default, so they are refused here instead.
bool is_readable_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return value.is_number_integer();
}

bool has_type(const nlohmann::json& value, std::string_view type) {
  if (type == "string") return value.is_string();
  if (type == "integer") return is_readable_integer(value);
  if (type == "number") return value.is_number();
  if (type == "boolean") return value.is_boolean();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  return true;  // a type this check does not know refuses nothing
}

std::string expected_text(const std::vector<std::string>& allowed) {
  auto one = [](const std::string& type) -> std::string {
    if (type == "integer") return "an integer";
    if (type == "array") return "an array";
    if (type == "object") return "an object";
    return "a " + type;
  };
  std::string text;
  for (std::size_t i = 0; i < allowed.size(); ++i) text += (i == 0 ? "" : " or ") + one(allowed[i]);
  return text;
}

// The text for `value` (shown as `name`) when it, or an element or field
// of it, has a type its schema does not allow. Handlers keep only the
// elements of the declared type ("files": [5, "a.py"] claimed a.py alone,
// without a word of the 5), so an element is held to its type as well; a
// null element is no element of any type.
std::optional<std::string> value_type_error(const std::string& name, const nlohmann::json& value,
                                            const nlohmann::json& property) {
  const std::vector<std::string> allowed = allowed_types(property);
  if (!allowed.empty() && !std::ranges::any_of(allowed, [&](const std::string& type) { return has_type(value, type); })) {
    if (value.is_number_unsigned() && std::ranges::find(allowed, "integer") != allowed.end())
      return fmt::format("Invalid '{}' argument: {} is larger than the largest integer, {}", name,
                         value.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max());
    return wrong_argument_type_text(name, expected_text(allowed), value);
  }
  if (const auto items = property.find("items"); value.is_array() && items != property.end() && items->is_object()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto wrong = value_type_error(fmt::format("{}[{}]", name, i), value[i], *items)) return wrong;
  }
  if (const auto fields = property.find("properties");
      value.is_object() && fields != property.end() && fields->is_object()) {
    for (const auto& [field, given] : value.items()) {
      if (given.is_null()) continue;
      const auto declared = fields->find(field);
      if (declared == fields->end() || !declared->is_object()) continue;
      if (auto wrong = value_type_error(name + "." + field, given, *declared)) return wrong;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> declared_type_error(std::string_view tool, const nlohmann::json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const DeclaredTypes& table = declared_types();
  auto found = table.find(tool);
  if (found == table.end()) return std::nullopt;
  for (const auto& [name, value] : arguments.items()) {
    if (value.is_null()) continue;
    auto declared = found->second.find(name);
    if (declared == found->second.end()) continue;
    if (auto wrong = value_type_error(name, value, declared->second)) return wrong;
  }
  return std::nullopt;
}

std::optional<std::string> required_argument_type_error(std::string_view tool, const nlohmann::json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const RequiredTexts& table = required_texts();
  auto found = table.find(tool);
  if (found == table.end()) return std::nullopt;
  for (const std::string& key : found->second) {
    auto given = arguments.find(key);
    if (given == arguments.end() || given->is_null() || given->is_string()) continue;
    return wrong_argument_type_text(key, "a string", *given);
  }
  return std::nullopt;
}

}  // namespace mcp
