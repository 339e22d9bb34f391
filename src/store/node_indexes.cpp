// DatalogStore::build_node_indexes: during a bulk load, the code_node
// indexes built ahead of the rest. Nothing after the pool writes nodes, so
// these can be built while the resolvers still read, and only the edge
// indexes wait for the resolved edges. And the index on qualified names,
// which an older store lacks.
#include "store/datalog_store.h"

namespace datalog_store {

base::Status DatalogStore::build_node_indexes() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return {};
  for (std::string_view column : {"name", "file_path"})
    if (auto built = database->build_secondary_index("code_node", column); !built) return built;
  return {};
}

base::Status DatalogStore::build_edge_target_index() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return {};
  return database->build_secondary_index("code_edge", "target");
}

base::Status DatalogStore::build_qualified_name_index() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return {};
  return database->ensure_qualified_name_indexes();
}

}  // namespace datalog_store
