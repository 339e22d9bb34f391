/*
 * Turns a dependency closure into JSON and back through the shared record codec, which knows the
 * fields by the RecordSchema lists in the header, so a new struct member must be listed there too.
 */
#include "tools/workflow/dependency_closure_records.h"

#include <fmt/format.h>

namespace workflow {

base::Result<DependencyClosure> DependencyClosure::from_json_str(std::string_view text) {
  return records::from_text<DependencyClosure>(text);
}

base::Result<DependencyClosure> DependencyClosure::from_value(const nlohmann::json& value) {
  return records::from_value<DependencyClosure>(value);
}

std::string DependencyClosure::to_json_pretty() const { return records::to_pretty(*this); }

base::Result<DependencyClosure> closure_from_argument(const nlohmann::json& argument) {
  if (argument.is_string()) {
    // `get_ref` borrows the string without copying it and throws on any other JSON type, so this
    // must stay behind the `is_string` test.
    auto closure = DependencyClosure::from_json_str(argument.get_ref<const std::string&>());
    if (!closure) return base::fail("closure is not valid DependencyClosure JSON: {}", closure.error().message());
    return closure;
  }
  // Null, numbers and arrays also come here, not just objects.
  auto closure = DependencyClosure::from_value(argument);
  if (!closure) return base::fail("closure is not a valid DependencyClosure object: {}", closure.error().message());
  return closure;
}

}  // namespace workflow
