// Which relations keep an index of their most frequent values, and a copy
// of those values' rows joined with the rows they point at (see
// frequent_values.cpp and frequent_value_rows.cpp). Internal to the
// engine: data, read by the two SQLite structures' builders and readers.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/storage.h"

namespace datalog {

struct FrequentValueHint {
  const char* relation;
  const char* column;   // the frequent values
  const char* covered;  // read beside them
  const char* filter_column;
  const char* filter_value;
  // The copy of the rows: each joined, by `join_column`, with the row of
  // `joined_relation` whose single key it holds, whose `joined` columns
  // it keeps beside them.
  const char* join_column;
  const char* joined_relation;
  std::array<const char*, 5> joined;
  // Read beside `covered` by the index's rows (not the copy's), when the
  // relation has it: a store made before it lacks it.
  const char* also_covered;
};

inline constexpr FrequentValueHint kFrequentValueHints[] = {
    {"code_edge", "target", "call_line", "relation", "CALLS", "source", "code_node",
     {"name", "node_type", "file_path", "start_line", "end_line"}, "later_lines"}};

// The hint's `also_covered` column when the relation has it, else none.
inline const char* also_covered_column(const FrequentValueHint& hint, const RelationSchema& schema) {
  return hint.also_covered != nullptr && schema.column_index(hint.also_covered) >= 0 ? hint.also_covered : nullptr;
}

// The hint of the relation, when it names columns the relation has.
const FrequentValueHint* frequent_value_hint(const RelationSchema& schema);

// The name of the relation's index of frequent values.
std::string frequent_index_name(const FrequentValueHint& hint);
// The name of the copy of those values' rows (unquoted), whose index on
// the hint's `join_column` the joined relation's writes update.
std::string frequent_rows_table_name(const FrequentValueHint& hint);
// The name of that copy's index on the hint's `join_column` (unquoted).
std::string frequent_rows_join_index_name(const FrequentValueHint& hint);

// The index's condition as SQLite keeps it (the text after " WHERE " of
// its CREATE statement); none when the store has no such index.
base::Result<std::optional<std::string>> frequent_index_condition(Connection& conn, const FrequentValueHint& hint);

// A text as an SQL literal, quotes doubled.
std::string sql_text_literal(std::string_view text);

// The copy of the listed values' rows joined with the rows they point at
// (see frequent_value_rows.cpp): dropped, with its triggers; built for the
// listed `values` from the rows the index of frequent values holds under
// `index_condition` (its own condition, word for word), none where the
// joined relation is not stored; and whether all of it is in place, as
// `conn` sees it.
base::Status drop_frequent_value_rows(Connection& conn, const FrequentValueHint& hint);
base::Status build_frequent_value_rows(Connection& conn, const FrequentValueHint& hint, const RelationSchema& schema,
                                       const std::vector<std::string>& values, std::string_view index_condition);
base::Result<bool> frequent_value_rows_in_place(Connection& conn, const FrequentValueHint& hint);

// The two queries a read of listed values runs per value: whether the
// structure lists it (a row when it does), and its rows; none when the
// structure is not in place as `conn` sees it.
struct FrequentRowQueries {
  struct Queries {
    std::string listed, rows;
  };
  using Make = std::function<base::Result<std::optional<Queries>>(Connection&, const RelationSchema&,
                                                                  const FrequentValueHint&)>;
};

// The rows of each of `values` the relation's structure lists, and those
// it does not, read through the queries `queries_of` makes, in one
// snapshot of `conn` (its own transaction when `own_snapshot`).
base::Result<std::optional<FrequentRows>> read_frequent_rows(Connection& conn, bool own_snapshot,
                                                             const Catalog& catalog, const std::string& relation,
                                                             const std::vector<std::string>& values,
                                                             const FrequentRowQueries::Make& queries_of);

}  // namespace datalog
