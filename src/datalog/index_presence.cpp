// Database::any_secondary_index_missing: lets a reader choose between point
// lookups through an index and one pass over the table, which is the
// cheaper read while a bulk load has the indexes dropped.
#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/storage.h"

namespace datalog {

base::Result<bool> Database::any_secondary_index_missing(const std::string& relation) {
  auto look = [&](Connection& conn) -> base::Result<bool> {
    auto catalog = catalog_for(conn);
    if (!catalog) return std::unexpected(catalog.error());
    auto it = (*catalog)->find(relation);
    if (it == (*catalog)->end()) return base::fail("Stored relation '{}' not found", relation);
    return datalog::secondary_index_missing(conn, it->second);
  };
  return on_reading_connection(look);
}

}  // namespace datalog
