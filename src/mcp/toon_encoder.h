// The TOON text notation (Token-Oriented Object Notation) for one JSON value,
// with the reference encoder's default options: two-space indentation and
// the comma delimiter. Objects become indented "key: value" lines, arrays
// of primitives one "[n]: a,b" line, arrays of uniform objects a table with
// one header and one row per object, everything else "- " list items.
//
// Key order follows the reference encoder's host: keys that are array
// indices ("0", "1", ...) come first in ascending order, then the others in
// the order of the JSON text. Integers are written exactly as they stand
// (the reference host would round those above 2^53); other numbers in the
// host's shortest form (1e+21, 1e-7, 0.000001).
//
// Pure function; safe from any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mcp {

std::string toon_encode(const nlohmann::ordered_json& value);

}  // namespace mcp
