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
  if (in_memory_ || scope_held_here()) {
    std::lock_guard lock(writer_mutex_);
    return look(*writer_);
  }
  auto reader = take_reader();
  if (!reader) return base::fail("could not open a reader connection on {}", path_);
  auto missing = look(*reader);
  return_reader(std::move(reader));
  return missing;
}

}  // namespace datalog
