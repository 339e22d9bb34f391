// One single-line edit of a `code_apply_batch` call: which file and line,
// the text to replace and its replacement. Read from the call's parsed
// `edits` array; confining the file to the project root and checking the
// line against the file is the tool's, before anything is applied.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace refactor {

struct EditSpec {
  std::string file;         // relative to the project root
  std::uint64_t line = 0;   // counted from 1; 0 reads, the tool refuses it
  std::string old;
  std::string new_text;     // key "new"

  // The whole list or the first element's read error: never part of it.
  static base::Result<std::vector<EditSpec>> list_from_value(const nlohmann::json& edits);

  friend bool operator==(const EditSpec&, const EditSpec&) = default;
};

}  // namespace refactor

template <>
struct records::RecordSchema<refactor::EditSpec> {
  static constexpr std::string_view name = "EditSpec";
  static auto fields() {
    using R = refactor::EditSpec;
    return std::make_tuple(field("file", &R::file), field("line", &R::line), field("old", &R::old).defaulted(),
                           field("new", &R::new_text).defaulted());
  }
};
