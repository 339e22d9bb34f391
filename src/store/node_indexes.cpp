// DatalogStore::build_node_indexes: during a bulk load, the code_node
// indexes built ahead of the rest. Nothing after the pool writes nodes, so
// these can be built while the resolvers still read, and only the edge
// indexes wait for the resolved edges. And the indexes an older store
// lacks or keeps in an older form.
#include "store/datalog_store.h"

namespace datalog_store {

base::Status DatalogStore::build_node_indexes() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return {};
  for (std::string_view column : {"name", "file_path"})
    if (auto built = database->build_secondary_index("code_node", column); !built) return built;
  return {};
}

base::Status DatalogStore::build_indexes_older_stores_lack() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return {};
  if (auto built = database->ensure_qualified_name_indexes(); !built) return built;
  return database->replace_retired_indexes();
}

}  // namespace datalog_store
