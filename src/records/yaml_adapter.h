// Reading records from YAML documents (the project's rules file) by the
// same field rules as JSON: mappings stand for records, unknown keys are
// skipped, a declared key given twice is refused, and every error ends with
// " at line L column C" naming the node in the YAML text where it arose.
//
// Scalars are typed as YAML 1.2's core schema types them: a quoted scalar is
// always text; a plain one is null, a boolean, an integer or a float when it
// is spelled as one, and text otherwise. A record given as a sequence is a
// type error ("invalid type: sequence, expected struct Name"): YAML records
// have no array form.
#pragma once

#include <string_view>

#include "base/error.h"
#include "records/positioned_json.h"

namespace records {

// The single document of `text` as built JSON. Fails on a YAML syntax error
// (with its position), on an empty stream ("EOF while parsing a value"), on
// more than one document, and on documents nested or repeated beyond reason
// (alias bombs, self-referring anchors).
base::Result<PositionedJson> yaml_document(std::string_view text);

template <typename T>
base::Result<T> from_yaml(std::string_view text) {
  auto document = yaml_document(text);
  if (!document) return std::unexpected(document.error());
  return read_positioned<T>(*document);
}

}  // namespace records
