// A copy of the rows of a relation's most frequent values, each joined
// with the row it points at, kept by SQLite triggers; see storage.h and
// Database::rows_joined_to_frequent_values.
//
// The callers of a function called from twenty thousand places live in
// eight thousand files: their node rows are a random page each, ~9,000
// pages and 1.5-5 s on a cold page cache for one name of the Linux
// sources' graph, while everything an answer needs of them is a few
// columns. This table holds, for the few values the index of frequent
// values lists, each row beside those columns of the row its join column
// names, in value order: a cold read of one value is a few hundred pages
// in a row. Triggers on both relations keep it in every write, whichever
// path (or binary) writes, inside the writing transaction, so it never
// disagrees with the tables; a reader takes it only while every trigger
// is in place (dropping a relation's table drops its triggers), and a
// bulk load drops it with the index and builds both again at its end.
#include <array>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/frequent_value_hints.h"
#include "datalog/storage.h"

namespace datalog {
namespace {

std::string sql_name(std::string_view name) { return fmt::format("\"{}\"", name); }

// The names of the copy's table, its index on the join column, the table
// of listed values and the six triggers, unquoted.
struct RowsNames {
  std::string rows, by_join, values;
  std::array<std::string, 6> triggers;
};

RowsNames rows_names(const FrequentValueHint& hint) {
  const std::string base = frequent_index_name(hint);
  return {frequent_rows_table_name(hint),
          frequent_rows_join_index_name(hint),
          base + ":values",
          {base + ":on_insert", base + ":on_update", base + ":on_delete", base + ":on_joined_insert",
           base + ":on_joined_update", base + ":on_joined_delete"}};
}

std::string joined_column(const char* column) { return sql_name(fmt::format("j:{}", column)); }

// What the triggers and the build share, over the relation's key columns.
struct RowsSql {
  std::string table, values, relation, joined_relation, joined_key;
  std::vector<std::string> keys;  // the relation's key columns, quoted, in stored order
  std::string copied;             // the copy's columns: keys, covered, joined
  std::string filter_column, filter_value;  // quoted, and as a literal
};

base::Result<RowsSql> rows_sql(const FrequentValueHint& hint, const RelationSchema& schema, const Catalog& catalog) {
  auto joined = stored_relation(catalog, hint.joined_relation);
  if (!joined) return std::unexpected(joined.error());
  if ((*joined)->key_count != 1) return base::fail("'{}' is not keyed by one column", hint.joined_relation);
  for (const char* column : hint.joined)
    if ((*joined)->column_index(column) < 0)
      return base::fail("'{}' has no column '{}'", hint.joined_relation, column);
  if (schema.column_index(hint.join_column) < 0) return base::fail("'{}' has no column '{}'", schema.name, hint.join_column);
  const RowsNames names = rows_names(hint);
  RowsSql sql{sql_name(names.rows), sql_name(names.values), table_name(schema.name), table_name(hint.joined_relation),
              column_name((*joined)->columns[0].name), {}, {}, {}};
  for (std::size_t k = 0; k < schema.key_count; ++k) sql.keys.push_back(column_name(schema.columns[k].name));
  for (const std::string& key : sql.keys) sql.copied += key + ", ";
  sql.copied += column_name(hint.covered);
  for (const char* column : hint.joined) sql.copied += ", " + joined_column(column);
  sql.filter_column = column_name(hint.filter_column);
  sql.filter_value = sql_text_literal(hint.filter_value);
  return sql;
}

// `row`'s keys equal to those of the copy's rows (row: NEW or OLD).
std::string same_keys(const RowsSql& sql, std::string_view row) {
  std::string out;
  for (const std::string& key : sql.keys) out += fmt::format("{}{} = {}.{}", out.empty() ? "" : " AND ", key, row, key);
  return out;
}

// Whether `row` (NEW or OLD) is one the copy holds.
std::string holds(const FrequentValueHint& hint, const RowsSql& sql, std::string_view row) {
  return fmt::format("({0}.{1} = {2} AND EXISTS (SELECT 1 FROM {3} WHERE value = {0}.{4}))", row, sql.filter_column,
                     sql.filter_value, sql.values, column_name(hint.column));
}

// The copy's row of `row` (NEW), joined with the row it points at (its
// columns null when there is none).
std::string insert_copy(const FrequentValueHint& hint, const RowsSql& sql, std::string_view condition) {
  std::string selected;
  for (const std::string& key : sql.keys) selected += fmt::format("NEW.{}, ", key);
  selected += fmt::format("NEW.{}", column_name(hint.covered));
  for (const char* column : hint.joined) selected += fmt::format(", j.{}", column_name(column));
  return fmt::format("INSERT INTO {} ({}) SELECT {} FROM (SELECT 1) LEFT JOIN {} AS j ON j.{} = NEW.{}{};", sql.table,
                     sql.copied, selected, sql.joined_relation, sql.joined_key, column_name(hint.join_column),
                     condition.empty() ? "" : fmt::format(" WHERE {}", condition));
}

std::string set_joined(const FrequentValueHint& hint, std::string_view row) {
  std::string out;
  for (const char* column : hint.joined)
    out += fmt::format("{}{} = {}", out.empty() ? "" : ", ", joined_column(column),
                       row.empty() ? std::string("NULL") : fmt::format("{}.{}", row, column_name(column)));
  return out;
}

// Whether an update changed any of the columns (quoted names, then the
// joined ones by their plain names): a write of the same values, or of
// other columns only, leaves the copy's pages alone.
std::string changed(const std::vector<std::string>& columns, std::string_view covered,
                    std::span<const char* const> joined) {
  std::string out;
  auto add = [&](const std::string& column) {
    out += fmt::format("{}OLD.{} IS NOT NEW.{}", out.empty() ? "" : " OR ", column, column);
  };
  for (const std::string& column : columns) add(column);
  if (!covered.empty()) add(std::string(covered));
  for (const char* column : joined) add(column_name(column));
  return "(" + out + ")";
}

}  // namespace

base::Status drop_frequent_value_rows(Connection& conn, const FrequentValueHint& hint) {
  const RowsNames names = rows_names(hint);
  for (const std::string& trigger : names.triggers)
    if (auto dropped = conn.exec(fmt::format("DROP TRIGGER IF EXISTS {}", sql_name(trigger))); !dropped) return dropped;
  if (auto dropped = conn.exec(fmt::format("DROP TABLE IF EXISTS {}", sql_name(names.rows))); !dropped) return dropped;
  return conn.exec(fmt::format("DROP TABLE IF EXISTS {}", sql_name(names.values)));
}

base::Status build_frequent_value_rows(Connection& conn, const FrequentValueHint& hint, const RelationSchema& schema,
                                       const std::vector<std::string>& values, std::string_view index_condition) {
  if (auto dropped = drop_frequent_value_rows(conn, hint); !dropped) return dropped;
  auto catalog = load_catalog(conn);
  if (!catalog) return std::unexpected(catalog.error());
  // A store without the joined relation (or its columns) keeps the index
  // alone.
  auto made = rows_sql(hint, schema, *catalog);
  if (!made) return {};
  std::string listed;
  for (const std::string& value : values) listed += fmt::format("{}({})", listed.empty() ? "" : ", ", sql_text_literal(value));
  const RowsSql& sql = *made;
  const RowsNames names = rows_names(hint);
  // The copy's key: the value, then the rest of the relation's key.
  const std::string value = column_name(hint.column);
  std::string primary = value;
  std::string ordered = "e." + value;
  for (const std::string& key : sql.keys)
    if (key != value) {
      primary += ", " + key;
      ordered += ", e." + key;
    }
  std::string keys_and_covered;
  for (const std::string& key : sql.keys) keys_and_covered += key + ", ";
  keys_and_covered += column_name(hint.covered);
  std::string selected;
  for (const std::string& key : sql.keys) selected += fmt::format("e.{}, ", key);
  selected += fmt::format("e.{}", column_name(hint.covered));
  for (const char* column : hint.joined) selected += fmt::format(", j.{}", column_name(column));
  const std::string join = column_name(hint.join_column);
  // A write of the joined relation's other columns leaves the copy alone.
  std::string on_joined = fmt::format("AFTER UPDATE OF {}", sql.joined_key);
  for (const char* column : hint.joined) on_joined += ", " + column_name(column);

  const std::string statements[] = {
      fmt::format("CREATE TABLE {} (value PRIMARY KEY) WITHOUT ROWID", sql.values),
      fmt::format("INSERT INTO {} (value) VALUES {}", sql.values, listed),
      fmt::format("CREATE TABLE {} ({}, PRIMARY KEY ({})) WITHOUT ROWID", sql.table, sql.copied, primary),
      // The rows read in the order of the rows they join (one pass over
      // that table, not one per value), laid into the copy in its own order.
      fmt::format("INSERT INTO {0} ({1}) SELECT {2} FROM (SELECT {3} FROM {4} INDEXED BY \"{5}\" WHERE {6} ORDER BY {7}) "
                  "AS e LEFT JOIN {8} AS j ON j.{9} = e.{7} ORDER BY {10}",
                  sql.table, sql.copied, selected, keys_and_covered, sql.relation, frequent_index_name(hint),
                  index_condition, join, sql.joined_relation, sql.joined_key, ordered),
      fmt::format("CREATE INDEX {} ON {} ({})", sql_name(names.by_join), sql.table, join),
      fmt::format("CREATE TRIGGER {} AFTER INSERT ON {} WHEN {} BEGIN DELETE FROM {} WHERE {}; {} END",
                  sql_name(names.triggers[0]), sql.relation, holds(hint, sql, "NEW"), sql.table, same_keys(sql, "NEW"),
                  insert_copy(hint, sql, "")),
      fmt::format("CREATE TRIGGER {} AFTER UPDATE ON {} WHEN ({} OR {}) AND {} BEGIN DELETE FROM {} WHERE {}; DELETE "
                  "FROM {} WHERE {}; {} END",
                  sql_name(names.triggers[1]), sql.relation, holds(hint, sql, "OLD"), holds(hint, sql, "NEW"),
                  changed(sql.keys, column_name(hint.covered), {}), sql.table,
                  same_keys(sql, "OLD"), sql.table, same_keys(sql, "NEW"), insert_copy(hint, sql, holds(hint, sql, "NEW"))),
      fmt::format("CREATE TRIGGER {} AFTER DELETE ON {} WHEN {} BEGIN DELETE FROM {} WHERE {}; END",
                  sql_name(names.triggers[2]), sql.relation, holds(hint, sql, "OLD"), sql.table, same_keys(sql, "OLD")),
      fmt::format("CREATE TRIGGER {} AFTER INSERT ON {} BEGIN UPDATE {} SET {} WHERE {} = NEW.{}; END",
                  sql_name(names.triggers[3]), sql.joined_relation, sql.table, set_joined(hint, "NEW"), join,
                  sql.joined_key),
      fmt::format("CREATE TRIGGER {} {} ON {} WHEN {} BEGIN UPDATE {} SET {} WHERE {} = OLD.{} AND OLD.{} IS NOT "
                  "NEW.{}; UPDATE {} SET {} WHERE {} = NEW.{}; END",
                  sql_name(names.triggers[4]), on_joined, sql.joined_relation,
                  changed({sql.joined_key}, {}, hint.joined), sql.table,
                  set_joined(hint, ""), join, sql.joined_key, sql.joined_key, sql.joined_key, sql.table,
                  set_joined(hint, "NEW"), join, sql.joined_key),
      fmt::format("CREATE TRIGGER {} AFTER DELETE ON {} BEGIN UPDATE {} SET {} WHERE {} = OLD.{}; END",
                  sql_name(names.triggers[5]), sql.joined_relation, sql.table, set_joined(hint, ""), join,
                  sql.joined_key),
  };
  for (const std::string& statement : statements)
    if (auto done = conn.exec(statement); !done) return done;
  return {};
}

base::Result<bool> frequent_value_rows_in_place(Connection& conn, const FrequentValueHint& hint) {
  const RowsNames names = rows_names(hint);
  std::string listed = fmt::format("{}, {}, {}", sql_text_literal(names.rows), sql_text_literal(names.by_join),
                                   sql_text_literal(names.values));
  for (const std::string& trigger : names.triggers) listed += ", " + sql_text_literal(trigger);
  auto rows = conn.query(fmt::format("SELECT count(*) FROM sqlite_schema WHERE name IN ({})", listed), {});
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty() && !rows->front().empty() && rows->front().front().is_int() &&
         rows->front().front().as_int() == static_cast<std::int64_t>(3 + names.triggers.size());
}

base::Result<std::optional<FrequentRows>> Database::rows_joined_to_frequent_values(const std::string& relation,
                                                                                   const std::vector<std::string>& values) {
  auto queries = [&](Connection& conn, const RelationSchema& schema,
                     const FrequentValueHint& hint) -> base::Result<std::optional<FrequentRowQueries::Queries>> {
    auto catalog = load_catalog(conn);
    if (!catalog) return std::unexpected(catalog.error());
    auto made = rows_sql(hint, schema, *catalog);
    if (!made) return std::nullopt;
    auto in_place = frequent_value_rows_in_place(conn, hint);
    if (!in_place) return std::unexpected(in_place.error());
    if (!*in_place) return std::nullopt;
    return FrequentRowQueries::Queries{
        fmt::format("SELECT 1 FROM {} WHERE value = ?1", made->values),
        fmt::format("SELECT {} FROM {} WHERE {} = ?1", made->copied, made->table, column_name(hint.column))};
  };
  return on_reading_connection([&](Connection& conn) -> base::Result<std::optional<FrequentRows>> {
    auto catalog = catalog_for(conn);
    if (!catalog) return std::unexpected(catalog.error());
    return read_frequent_rows(conn, &conn != writer_.get(), **catalog, relation, values, queries);
  });
}

std::string frequent_rows_table_name(const FrequentValueHint& hint) { return frequent_index_name(hint) + ":rows"; }

std::string frequent_rows_join_index_name(const FrequentValueHint& hint) {
  return frequent_rows_table_name(hint) + ":by_" + hint.join_column;
}

}  // namespace datalog
