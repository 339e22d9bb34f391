// Shared argument rules; see analysis_arguments.h.
#include "tools/analysis/analysis_arguments.h"

#include "tools/navigation/conventions.h"

namespace handlers_analysis {

std::optional<std::string> symbol_argument(const nlohmann::json& arguments) {
  const nlohmann::json* value = handlers_core::argument_value(arguments, "symbol");
  if (!value) value = handlers_core::argument_value(arguments, "name");
  // A number under `symbol` ends here with no result; the type is tested first because
  // get<std::string> throws on other JSON types.
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace handlers_analysis
