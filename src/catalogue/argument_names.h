// The names each tool's input schema lists, as `tools/list` serves them,
// and the check that refuses a call passing any other: a tool that drops
// an argument it does not know (`file_path` for `file`) answers a wider
// question than the one asked, and nothing in the answer says so.
//
// The refusal names each unknown argument, with the nearest listed one
// ("did you mean 'file'?") when one is close by spelling or shares a word,
// and then the tool's arguments. A tool outside the catalogue and
// arguments that are not an object are let through (the handlers read a
// non-object as empty). Safe from any thread: the schemas are read once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mcp {

// The `properties` names of a tool's schema in the order written there;
// none for a name outside the catalogue.
std::optional<std::vector<std::string>> schema_argument_names(std::string_view tool);

// The listed name a caller most likely meant by `given`, or none.
std::optional<std::string> closest_argument_name(std::string_view given, const std::vector<std::string>& known);

// The refusal text for a call with arguments the tool does not list, or none.
std::optional<std::string> unknown_argument_error(std::string_view tool, const nlohmann::json& arguments);

}  // namespace mcp
