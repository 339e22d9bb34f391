// The project-wide passes after a full index; see project_passes.h.
#include "index/project_passes.h"

#include "analysis/taint/interproc_pass.h"
#include "analysis/taint/interproc_store.h"
#include "store/datalog_store.h"

namespace indexing {

namespace {

// The cross-file taint pass's view of the embedded store: each member is
// the store's operation of the same meaning.
class EmbeddedInterprocStore final : public taint::InterprocStore {
 public:
  explicit EmbeddedInterprocStore(datalog_store::DatalogStore& store) : store_(store) {}

  base::Result<std::vector<std::string>> stored_file_paths() override { return store_.file_paths(); }
  std::size_t delete_edges_by_target_name(std::string_view target_name) override {
    return store_.delete_edges_by_target_name(target_name);
  }
  base::Status put_nodes(const std::vector<parser::CodeNode>& nodes) override { return store_.put_nodes(nodes); }
  base::Status put_edges(const std::vector<parser::CodeEdge>& edges) override { return store_.put_edges(edges); }

 private:
  datalog_store::DatalogStore& store_;
};

}  // namespace

base::Status recompute_patterns(const backend::Backend&, const std::filesystem::path&) { return {}; }

base::Status interproc_taint(const backend::Backend& backend, const std::filesystem::path& root,
                             taint::KnownSummaries known) {
  datalog_store::DatalogStore* store = backend.embedded_store();
  if (store == nullptr) return {};  // the graph service has no such pass
  EmbeddedInterprocStore view(*store);
  return taint::taint_interproc(view, root, taint::parser_def_use(), std::move(known));
}

}  // namespace indexing
