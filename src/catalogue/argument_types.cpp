// See argument_types.h.
#include "catalogue/argument_types.h"

#include <map>
#include <mutex>
#include <vector>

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

}  // namespace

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
