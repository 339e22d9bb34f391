// The statement expressions of SQL table lineage: an upper-case statement
// opening (INSERT INTO, UPDATE, FROM, ...) followed by a table name, which
// may be quoted, backquoted or bracketed and may carry one schema prefix.
// Capture group 1 of every expression is the table name.
//
// Built once per process on first use (a function-local static) and then
// only read, from any number of threads.
#pragma once

#include <string_view>
#include <vector>

#include "base/regex.h"

namespace db_lineage {

// One statement expression and its access kind: "read", "write" or "ddl".
// `keyword` is the statement's first word, which every match contains: a
// text without it needs no search.
struct SqlPattern {
  base::Regex pattern;
  std::string_view kind;
  std::string_view keyword;
};

struct SqlPatterns {
  std::vector<SqlPattern> reads;   // FROM, JOIN
  std::vector<SqlPattern> writes;  // data writes and table definitions, applied first
};

// Compiles the table afresh; an expression that fails to compile is left out.
SqlPatterns build_sql_patterns();

// The process-wide compiled table.
const SqlPatterns& sql_patterns();

}  // namespace db_lineage
