// A snapshot copy of an open store through the engine's backup, the only
// safe way to copy a database file that another process may be writing.
#include "store/datalog_store.h"

namespace datalog_store {

base::Status DatalogStore::backup(const std::filesystem::path& target, bool flushed) {
  return flushed ? engine_->backup(target.native()) : engine_->unflushed_backup(target.native());
}

}  // namespace datalog_store
