// The "er" view: an entity-relationship diagram replayed from the project's
// SQL migration files (CREATE TABLE, ALTER TABLE, DROP TABLE, in file
// order). Reads files only; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace diagrams_er {

struct ErAttribute {
  std::string name;  // as written, without quotes
  std::string type;  // normalised ("varchar", "timestamptz", ...)
  bool nullable = true;
  bool primary_key = false;
  bool foreign_key = false;
  bool operator==(const ErAttribute&) const = default;
};

// The statements of one migration file: split at semicolons outside single
// quotes; blank pieces dropped.
std::vector<std::string_view> split_statements(std::string_view text);

// A column's data type as written (white space collapsed) mapped to the
// diagram's type word.
std::string normalize_type(std::string_view type_text);

// The diagram of the first migration folder holding .sql files; nothing
// when there is none or it defines no table; an error only when the chosen
// folder cannot be listed.
base::Result<std::optional<std::string>> er_diagram(const std::filesystem::path& root);

// The diagram of a list of migration texts, in replay order (nothing when
// no table remains).
std::optional<std::string> er_diagram_of(const std::vector<std::string>& migration_texts);

}  // namespace diagrams_er
