// The index of a relation's most frequent values with a column beside them,
// and the lookup through it; see storage.h and Database::rows_of_frequent_values.
//
// A target called from twenty thousand places has its CALLS edges spread
// over the whole edge table (its rows are keyed by source), so reading
// their call lines is a random page each: 30,000 pages, 2–7 s on a cold
// page cache for one name of the Linux sources' graph. An index on
// (target, call_line) of every edge made each edit move one entry per call
// it shifted, on a random page of that index. This one holds only the
// edges of the few targets that had a thousand callers or more when the
// graph was loaded: a cold read of one of them is a few hundred pages in a
// row, and an edit pays only for its calls of those targets. SQLite keeps
// it in every write of the table, whichever path writes it, so it never
// disagrees with the rows of the values it lists; a value it does not list
// is read the ordinary way.
#include <fmt/format.h>

#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/frequent_value_hints.h"
#include "datalog/storage.h"

namespace datalog {

const FrequentValueHint* frequent_value_hint(const RelationSchema& schema) {
  for (const FrequentValueHint& hint : kFrequentValueHints)
    if (schema.name == hint.relation && schema.column_index(hint.column) >= 0 &&
        schema.column_index(hint.covered) >= 0 && schema.column_index(hint.filter_column) >= 0)
      return &hint;
  return nullptr;
}

std::string frequent_index_name(const FrequentValueHint& hint) {
  return fmt::format("f:{}:{}", hint.relation, hint.column);
}

std::string sql_text_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

base::Result<std::optional<std::string>> frequent_index_condition(Connection& conn, const FrequentValueHint& hint) {
  auto rows = conn.query("SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?",
                         {Value(frequent_index_name(hint))});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty() || rows->front().empty() || !rows->front().front().is_string()) return std::optional<std::string>();
  const std::string& sql = rows->front().front().as_string();
  const std::size_t where = sql.find(" WHERE ");
  if (where == std::string::npos) return base::fail("index {} has no condition", frequent_index_name(hint));
  return std::optional<std::string>(sql.substr(where + 7));
}

namespace {

// Whether the stored index keeps `column` in its entries (one built before
// the column was kept does not): read from its definition, before its
// condition.
base::Result<bool> index_keeps(Connection& conn, const FrequentValueHint& hint, std::string_view column) {
  auto rows = conn.query("SELECT sql FROM sqlite_schema WHERE type = 'index' AND name = ?",
                         {Value(frequent_index_name(hint))});
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty() || rows->front().empty() || !rows->front().front().is_string()) return false;
  const std::string& sql = rows->front().front().as_string();
  return sql.substr(0, sql.find(" WHERE ")).find(column_name(std::string(column))) != std::string::npos;
}

}  // namespace

base::Status drop_frequent_value_index(Connection& conn, const RelationSchema& schema) {
  // The copy of the rows goes with either relation: its triggers would
  // keep it up row by row through a load of the one it joins as well.
  for (const FrequentValueHint& hint : kFrequentValueHints)
    if (schema.name == hint.joined_relation && schema.name != hint.relation)
      if (auto dropped = drop_frequent_value_rows(conn, hint); !dropped) return dropped;
  const FrequentValueHint* hint = frequent_value_hint(schema);
  if (hint == nullptr) return {};
  if (auto dropped = drop_frequent_value_rows(conn, *hint); !dropped) return dropped;
  return conn.exec(fmt::format("DROP INDEX IF EXISTS \"{}\"", frequent_index_name(*hint)));
}

base::Result<std::size_t> build_frequent_value_index(Connection& conn, const RelationSchema& schema,
                                                     std::size_t min_rows) {
  const FrequentValueHint* hint = frequent_value_hint(schema);
  if (hint == nullptr) return 0;
  if (auto dropped = drop_frequent_value_index(conn, schema); !dropped) return std::unexpected(dropped.error());
  const std::string column = column_name(hint->column);
  const std::string filter = fmt::format("{} = {}", column_name(hint->filter_column), sql_text_literal(hint->filter_value));
  // Counted through the index on the column, which every such relation
  // has (a pass over its keys, not over the rows).
  auto counted = conn.query(fmt::format("SELECT {0} FROM {1} WHERE {2} GROUP BY {0} HAVING count(*) >= ?1 ORDER BY {0}",
                                        column, table_name(schema.name), filter),
                            {Value(static_cast<std::int64_t>(min_rows))});
  if (!counted) return std::unexpected(counted.error());
  std::string listed;
  std::vector<std::string> values;
  for (const Row& row : *counted) {
    if (row.empty() || !row.front().is_string()) continue;
    listed += (values.empty() ? "" : ", ") + sql_text_literal(row.front().as_string());
    values.push_back(row.front().as_string());
  }
  if (values.empty()) return 0;
  // The value, then the rest of the key, then the covered column: an edit
  // that moves a row's covered value moves its entry within the same
  // page, and the rows of one file's sources for a value lie side by side
  // (a key ordered by its first column, the source, is by file), so an
  // edit touches a page per value it calls, not two per call.
  std::string columns = column;
  for (std::size_t k = 0; k < schema.key_count; ++k)
    if (schema.columns[k].name != hint->column) columns += ", " + column_name(schema.columns[k].name);
  columns += ", " + column_name(hint->covered);
  if (const char* also = also_covered_column(*hint, schema)) columns += ", " + column_name(also);
  const std::string condition = fmt::format("{} AND {} IN ({})", filter, column, listed);
  if (auto built = conn.exec(fmt::format("CREATE INDEX \"{}\" ON {} ({}) WHERE {}", frequent_index_name(*hint),
                                         table_name(schema.name), columns, condition));
      !built)
    return std::unexpected(built.error());
  if (auto copied = build_frequent_value_rows(conn, *hint, schema, values, condition); !copied)
    return std::unexpected(copied.error());
  return values.size();
}

base::Result<std::optional<FrequentRows>> read_frequent_rows(Connection& conn, bool own_snapshot,
                                                             const Catalog& catalog, const std::string& relation,
                                                             const std::vector<std::string>& values,
                                                             const FrequentRowQueries::Make& queries_of) {
  using Found = std::optional<FrequentRows>;
  auto found = stored_relation(catalog, relation);
  if (!found) return std::unexpected(found.error());
  const RelationSchema& schema = **found;
  const FrequentValueHint* hint = frequent_value_hint(schema);
  if (hint == nullptr) return base::fail("'{}' has no index of frequent values", relation);
  // One snapshot for the structure's check and the rows: a bulk load that
  // drops it meanwhile is not seen half-way. (The writer reads inside its
  // own scope, where nothing else writes.)
  if (own_snapshot)
    if (auto begun = conn.exec("BEGIN"); !begun) return std::unexpected(begun.error());
  auto read = [&]() -> base::Result<Found> {
    auto queries = queries_of(conn, schema, *hint);
    if (!queries) return std::unexpected(queries.error());
    if (!*queries) return Found();
    FrequentRows found;
    for (const std::string& value : values) {
      auto listed = conn.query((*queries)->listed, {Value(value)});
      if (!listed) return std::unexpected(listed.error());
      if (listed->empty()) {
        found.unlisted.push_back(value);
        continue;
      }
      auto rows = conn.query((*queries)->rows, {Value(value)});
      if (!rows) return std::unexpected(rows.error());
      found.rows.insert(found.rows.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
    }
    return Found(std::move(found));
  };
  auto result = read();
  // A reader goes back to the pool: never with its snapshot still open.
  if (own_snapshot && !conn.exec("COMMIT")) (void)conn.exec("ROLLBACK");
  return result;
}

base::Result<std::optional<FrequentRows>> Database::rows_of_frequent_values(const std::string& relation,
                                                                           const std::vector<std::string>& values) {
  auto queries = [&](Connection& conn, const RelationSchema& schema,
                     const FrequentValueHint& hint) -> base::Result<std::optional<FrequentRowQueries::Queries>> {
    auto condition = frequent_index_condition(conn, hint);
    if (!condition) return std::unexpected(condition.error());
    if (!*condition) return std::nullopt;
    std::string keys;
    for (std::size_t k = 0; k < schema.key_count; ++k) keys += (k ? ", " : "") + column_name(schema.columns[k].name);
    const std::string column = column_name(hint.column);
    std::string covered = column_name(hint.covered);
    // Read only from an index that keeps it: from the table, each row would
    // be a page of its own, which the index is there to spare. Its rows
    // then lack the column.
    if (const char* also = also_covered_column(hint, schema)) {
      auto kept = index_keeps(conn, hint, also);
      if (!kept) return std::unexpected(kept.error());
      if (*kept) covered += ", " + column_name(also);
    }
    // Whether the index lists a value: its own condition over a row
    // holding that value and the filter's; the rows' condition repeats the
    // index's own, word for word: SQLite takes a partial index only for a
    // query that says it holds.
    return FrequentRowQueries::Queries{
        fmt::format("SELECT 1 FROM (SELECT ?1 AS {}, {} AS {}) WHERE {}", column, sql_text_literal(hint.filter_value),
                    column_name(hint.filter_column), **condition),
        fmt::format("SELECT {}, {} FROM {} INDEXED BY \"{}\" WHERE {} = ?1 AND {}", keys, covered,
                    table_name(relation), frequent_index_name(hint), column, **condition)};
  };
  return on_reading_connection([&](Connection& conn) -> base::Result<std::optional<FrequentRows>> {
    auto catalog = catalog_for(conn);
    if (!catalog) return std::unexpected(catalog.error());
    return read_frequent_rows(conn, &conn != writer_.get(), **catalog, relation, values, queries);
  });
}

}  // namespace datalog
