// Argument rules the analysis tools share beyond the navigation ones.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace handlers_analysis {

// `symbol` when that key is there (a value of the wrong type is not
// replaced by `name`), else `name`; none unless the chosen value is a string.
std::optional<std::string> symbol_argument(const nlohmann::json& arguments);

}  // namespace handlers_analysis
