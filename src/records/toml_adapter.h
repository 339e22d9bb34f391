// Reading records from TOML documents (the squad screen's theme file) by the
// same field rules as JSON: a table stands for a record, unknown keys are
// skipped, defaults and optional keys behave alike, and every error ends with
// " at line L column C" naming the value in the TOML text where it arose.
//
// Integers, floats, booleans, strings, arrays and tables map onto their JSON
// kinds; dates and times are values of their own kind, so they fit no text or
// number field ("invalid type: map, ..."). Records have no array form here.
#pragma once

#include <string_view>

#include "base/error.h"
#include "records/positioned_json.h"

namespace records {

// The document as built JSON. A TOML syntax error (a key given twice
// included) fails with the parser's description and its position.
base::Result<PositionedJson> toml_document(std::string_view text);

template <typename T>
base::Result<T> from_toml(std::string_view text) {
  auto document = toml_document(text);
  if (!document) return std::unexpected(document.error());
  return read_positioned<T>(*document);
}

}  // namespace records
