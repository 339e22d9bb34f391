// Opening a Backend by backend name; see backend.h.
#include "backend/backend.h"

#include "backend/embedded_graph_store.h"
#include "backend/graph_location.h"
#include "backend/graph_service_connect.h"

namespace backend {

std::string python_root_package(const std::filesystem::path& project_root) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(project_root / "__init__.py", error)) return {};
  std::filesystem::path folder = std::filesystem::absolute(project_root, error).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  return folder.filename().string();
}

namespace {

base::Result<Backend> embedded(base::Result<datalog_store::DatalogStore> store,
                               const std::filesystem::path& project_root) {
  if (!store) return std::unexpected(std::move(store.error()));
  store->set_python_root_package(python_root_package(project_root));
  return Backend(std::make_unique<EmbeddedGraphStore>(std::move(*store)));
}

}  // namespace

Backend::Backend(std::unique_ptr<GraphStore> store) : store_(std::move(store)) {}

bool Backend::is_graph_service() const { return store_->is_graph_service(); }

datalog_store::DatalogStore* Backend::embedded_store() const { return store_->embedded_store(); }

base::Result<Backend> Backend::open(std::string_view backend_name, const std::filesystem::path& project_root,
                                    const WatchConfig& config) {
  if (backend_name == "datalog") return embedded(datalog_store::DatalogStore::open(graph_db_path(project_root)), project_root);
  return connect(backend_name, project_root, config);
}

base::Result<Backend> Backend::open_scratch(const std::filesystem::path& folder) {
  auto store = datalog_store::DatalogStore::open_migrating(graph_db_path(folder), /*flush=*/false);
  if (store) store->set_sole_writer();
  return embedded(std::move(store), folder);
}

base::Result<Backend> Backend::open_read_snapshot(const std::filesystem::path& graph_file) {
  // No project root to learn a package name from: nothing is resolved
  // through a read-only handle.
  auto store = datalog_store::DatalogStore::open_read_snapshot(graph_file);
  if (!store) return std::unexpected(std::move(store.error()));
  return Backend(std::make_unique<EmbeddedGraphStore>(std::move(*store)));
}

base::Result<Backend> Backend::connect(std::string_view backend_name, const std::filesystem::path& project_root,
                                       const WatchConfig& config) {
  if (backend_name == "datalog")
    return embedded(datalog_store::DatalogStore::open_migrating(graph_db_path(project_root)), project_root);
  if (backend_name == "falkor") {
    auto store = connect_graph_service(config);
    if (!store) return std::unexpected(std::move(store.error()));
    return Backend(std::move(*store));
  }
  return base::fail("Unknown backend '{}'. Use 'datalog' (default, embedded) or 'falkor' (Redis module).",
                    backend_name);
}

}  // namespace backend
