// Reading the YAML of infrastructure files into values that keep mapping
// order, through the records library's YAML adapter (which types plain
// scalars by YAML 1.2's core schema, so a quoted "8080" is text and a plain
// 8080 a number, and which refuses alias bombs).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "analysis/infra/infra_scan.h"

namespace infra {

// The file as one document; nothing when it does not parse or holds more
// than one document.
std::optional<YamlValue> yaml_single_document(std::string_view text);

// Every document of a stream, split at "---" and "..." marker lines; the
// documents that do not parse are left out.
std::vector<YamlValue> yaml_documents(std::string_view text);

// The value's text when it is a string.
std::optional<std::string_view> text_of(const YamlValue& value);

// The entry under `key` of a mapping; nullptr for a missing key or a value
// that is not a mapping.
const YamlValue* member(const YamlValue& value, std::string_view key);

}  // namespace infra
