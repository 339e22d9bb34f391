// The types the catalogue declares for a tool's required text arguments,
// checked when the tool refuses a call, so a call that passes `"query": 5`
// hears that a string was expected rather than that the query is missing.
//
// The dispatcher asks only about refused calls: a handler that reads more
// than its schema declares (`doc_get` takes a section's number as well as
// its text) keeps serving those calls. Only required arguments declared as
// strings are checked; other types keep each handler's own reading. A null
// counts as absent (the handler names it missing). Safe from any thread:
// the schemas are read once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mcp {

// The text for the first required argument present with a type its schema
// does not allow; none when all are fine or the tool is not in the
// catalogue.
std::optional<std::string> required_argument_type_error(std::string_view tool, const nlohmann::json& arguments);

// Asked before any handler runs: the text for the first argument, required
// or not, whose value has a JSON type its schema does not allow ("limit":
// "10"), which the handler would otherwise pass over for its default
// without a word. An integer argument takes a JSON integer within the
// signed 64-bit range, as the handlers read one (0.5, 5.0 and 2^63 would be
// passed over for the default); a null counts as absent; a name the schema
// does not list is left to the name check. The elements of an array and
// the fields of an object are held to the types the schema gives them
// ("files[0]", "sub_plans[1].claimed_files[0]"): the handlers would pass
// over an element of another type in silence.
std::optional<std::string> declared_type_error(std::string_view tool, const nlohmann::json& arguments);

}  // namespace mcp
