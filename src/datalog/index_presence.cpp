// Database::any_secondary_index_missing: lets a reader choose between point
// lookups through an index and one pass over the table, which is the
// cheaper read while a bulk load has the indexes dropped.
#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/storage.h"

namespace datalog {

base::Result<bool> Database::any_secondary_index_missing(const std::string& relation) {
  auto look = [&](Connection& conn) -> base::Result<bool> {
    auto schema = stored_schema(conn, relation);
    if (!schema) return std::unexpected(schema.error());
    return datalog::secondary_index_missing(conn, **schema);
  };
  return on_reading_connection(look);
}

}  // namespace datalog
