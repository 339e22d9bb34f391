// Database::scan_text_columns and scan_columns: one pass over a stored
// relation's table that hands out the cells of a few columns, texts as views
// into SQLite's own buffers.
// A Datalog read of a whole relation copies every cell into a Value and
// sorts the rows; a caller that keeps only the rows bearing some wanted
// names (the cross-file resolvers over every node) needs neither, and on a
// reader the pass runs beside the writer's work.
#include <fmt/format.h>

#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/scanned_cell_read.h"
#include "datalog/scans_pause.h"
#include "datalog/storage.h"

namespace datalog {

namespace {

// Steps the prepared scan to its end; the statement is reset either way.
base::Status step_rows(Connection& conn, sqlite3_stmt* stmt, std::size_t columns,
                       const std::function<void(Database::ScannedTexts)>& row) {
  std::vector<std::optional<std::string_view>> texts(columns);
  ScanPausePoint pause_point;
  int code;
  while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (std::size_t i = 0; i < columns; ++i) {
      const int at = static_cast<int>(i);
      if (sqlite3_column_type(stmt, at) != SQLITE_TEXT) {
        texts[i].reset();
        continue;
      }
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, at));
      texts[i].emplace(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, at)));
    }
    row(texts);
    pause_point.row();
  }
  base::Status status;
  if (code != SQLITE_DONE) status = std::unexpected(conn.last_error(code));
  sqlite3_reset(stmt);
  return status;
}

// The same with every cell (see read_scanned_cell).
base::Status step_cells(Connection& conn, sqlite3_stmt* stmt, std::size_t columns,
                        const std::function<void(Database::ScannedCells)>& row) {
  std::vector<ScannedCell> cells(columns);
  ScanPausePoint pause_point;
  int code;
  while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (std::size_t i = 0; i < columns; ++i) read_scanned_cell(stmt, static_cast<int>(i), cells[i]);
    row(cells);
    pause_point.row();
  }
  base::Status status;
  if (code != SQLITE_DONE) status = std::unexpected(conn.last_error(code));
  sqlite3_reset(stmt);
  return status;
}

}  // namespace

base::Status Database::scan_text_columns(const std::string& relation, const std::vector<std::string>& columns,
                                         const std::function<void(ScannedTexts)>& row) {
  return scan_relation(relation, columns, [&](Connection& conn, sqlite3_stmt* stmt) {
    return step_rows(conn, stmt, columns.size(), row);
  });
}

base::Status Database::scan_columns(const std::string& relation, const std::vector<std::string>& columns,
                                    const std::function<void(ScannedCells)>& row) {
  return scan_relation(relation, columns, [&](Connection& conn, sqlite3_stmt* stmt) {
    return step_cells(conn, stmt, columns.size(), row);
  });
}

base::Result<std::string> Database::scan_statement(Connection& conn, const std::string& relation,
                                                   const std::vector<std::string>& columns, bool with_first_key,
                                                   bool lower, bool upper) {
  auto found = stored_schema(conn, relation);
  if (!found) return std::unexpected(found.error());
  const RelationSchema& schema = **found;
  std::string selected;
  for (const std::string& column : columns) {
    if (schema.column_index(column) < 0) return base::fail("Column '{}' not found in '{}'", column, relation);
    selected += (selected.empty() ? "" : ", ") + column_name(column);
  }
  if (columns.empty()) return base::fail("A scan of '{}' names no column", relation);
  if ((with_first_key || lower || upper) && schema.key_count == 0)
    return base::fail("A scan of '{}' in pieces needs a key", relation);
  const std::string first_key = schema.key_count ? column_name(schema.columns[0].name) : "";
  if (with_first_key) selected += ", " + first_key;
  std::string bounds;
  if (lower) bounds += " WHERE " + first_key + " >= ?1";
  if (upper) bounds += (lower ? " AND " : " WHERE ") + first_key + (lower ? " < ?2" : " < ?1");
  // In key order, as a Datalog read of the relation returns it: a
  // narrower index may cover the columns, and SQLite would walk that.
  std::string keys;
  for (std::size_t k = 0; k < schema.key_count; ++k) keys += (k ? ", " : "") + column_name(schema.columns[k].name);
  return fmt::format("SELECT {} FROM {}{}{}{}", selected, table_name(relation), bounds,
                     keys.empty() ? "" : " ORDER BY ", keys);
}

base::Status Database::scan_relation(const std::string& relation, const std::vector<std::string>& columns,
                                     const std::function<base::Status(Connection&, sqlite3_stmt*)>& step) {
  auto scan = [&](Connection& conn) -> base::Status {
    auto sql = scan_statement(conn, relation, columns, false, false, false);
    if (!sql) return std::unexpected(sql.error());
    auto stmt = conn.prepared(*sql);
    if (!stmt) return std::unexpected(stmt.error());
    return step(conn, *stmt);
  };
  // Alone in its own read transaction, so every row comes from one snapshot.
  auto in_read_transaction = [&](Connection& conn) -> base::Status {
    if (auto begun = conn.exec("BEGIN"); !begun) return begun;
    base::Status scanned = scan(conn);
    (void)conn.exec(scanned ? "COMMIT" : "ROLLBACK");
    return scanned;
  };
  // Inside this thread's own scope the scan sees the scope's rows.
  return on_reading_connection(
      [&](Connection& conn) { return reads_nest() ? scan(conn) : in_read_transaction(conn); });
}

}  // namespace datalog
