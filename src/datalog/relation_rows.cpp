// Database::row_count and has_rows: the rows of a stored relation from the
// table itself. A Datalog count reads every key and counts distinct bindings,
// which on a graph of ten million nodes is seconds at every server start;
// the table's rows are those bindings already (a stored relation holds
// each key once). Where the relation's count is kept by triggers (see
// kept_row_counts.cpp), that one row is the answer.
#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/kept_row_counts.h"
#include "datalog/storage.h"

namespace datalog {

base::Result<std::int64_t> Database::row_count(const std::string& relation) {
  auto count = [&](Connection& conn) -> base::Result<std::int64_t> {
    if (auto schema = stored_schema(conn, relation); !schema) return std::unexpected(schema.error());
    auto kept = kept_row_count(conn, relation);
    if (!kept) return std::unexpected(kept.error());
    if (*kept) return **kept;
    auto rows = conn.query("SELECT COUNT(*) FROM " + table_name(relation), {});
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty() || rows->front().empty() || !rows->front()[0].is_int())
      return base::fail("Counting the rows of '{}' gave no number", relation);
    return rows->front()[0].as_int();
  };
  return on_reading_connection(count);
}

base::Result<bool> Database::row_count_kept(const std::string& relation) {
  return on_reading_connection([&](Connection& conn) -> base::Result<bool> {
    auto kept = kept_row_count(conn, relation);
    if (!kept) return std::unexpected(kept.error());
    return kept->has_value();
  });
}

// A count walks a whole index, gigabytes of a large graph that are not yet
// in memory when a server starts; whether there is a row reads one page.
base::Result<bool> Database::has_rows(const std::string& relation) {
  auto probe = [&](Connection& conn) -> base::Result<bool> {
    if (auto schema = stored_schema(conn, relation); !schema) return std::unexpected(schema.error());
    auto rows = conn.query("SELECT 1 FROM " + table_name(relation) + " LIMIT 1", {});
    if (!rows) return std::unexpected(rows.error());
    return !rows->empty();
  };
  return on_reading_connection(probe);
}

}  // namespace datalog
