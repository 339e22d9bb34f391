// Reading JSON text from any source (a client line, a file of the
// repository, a server's answer) with one nesting limit: 127 open arrays and
// objects, the limit of the record readers. A value nested deeper is refused
// as a whole, wherever in the text it lies; the JSON library would read it,
// but copying, writing or freeing such a value recurses once per level and
// runs off the stack (a 50 KB line of brackets is enough).
//
// Every reader of JSON text in the program goes through these (the record
// readers apply the same limit themselves). Thread-safe: plain functions.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace base {

inline constexpr int kJsonNestingLimit = 127;

// The refusal's text.
inline constexpr std::string_view kJsonTooDeepText = "nesting deeper than 127 levels";

// True when no array or object in `text` opens below `limit` others (text
// that is not JSON is not judged: the parser does that).
bool json_nesting_within(std::string_view text, int limit = kJsonNestingLimit);

// Discarded (`is_discarded()`) when the text is not JSON or nests too deeply.
nlohmann::json parse_json_or_discarded(std::string_view text);
nlohmann::ordered_json parse_ordered_json_or_discarded(std::string_view text);

// Throws `nlohmann::json::parse_error` for text that is not JSON or nests
// too deeply, so callers keep one catch for both.
nlohmann::json parse_json_or_throw(std::string_view text);
nlohmann::ordered_json parse_ordered_json_or_throw(std::string_view text);

// True when the text is JSON within the limit.
bool accept_json(std::string_view text);

}  // namespace base
