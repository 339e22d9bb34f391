// The script functions that SQL cannot express exactly, as SQLite functions.
//
// Scripts name them without prefix (`starts_with(x, "a")`); the SQL compiler
// maps each to its registered name. Text functions return NULL (false) for
// values that are not text rather than converting numbers to text, so '5'
// and 5 stay distinct.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/error.h"

namespace datalog {

base::Status register_functions(sqlite3* db);

struct FunctionInfo {
  const char* sql_name;
  int min_args;
  int max_args;
};

// The registered function for a script function name, or none when unknown.
std::optional<FunctionInfo> find_function(std::string_view name);

// Full-Unicode lower-casing of UTF-8 text (invalid bytes pass through).
std::string unicode_lowercase(std::string_view text);
std::string unicode_uppercase(std::string_view text);

}  // namespace datalog
