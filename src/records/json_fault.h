// Where and why a JSON text does not parse, told in this program's own
// reader's words ("trailing comma at line 1 column 43") rather than the
// JSON library's ("[json.exception.parse_error.101] ..."), so that every
// file a user is asked to mend is described the same way.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace records {

// `fault` is what the library threw on `text`; its own words, without the
// exception's tag, when this program's reader takes the text.
std::string json_fault(std::string_view text, const nlohmann::json::exception& fault);

}  // namespace records
