// The project-wide passes after a full index; see project_passes.h.
#include "index/project_passes.h"

namespace indexing {

base::Status recompute_patterns(const backend::Backend&, const std::filesystem::path&) { return {}; }

// TO FILL IN when the inter-procedural taint pass lands in the analysis
// library: adapt its store interface to `backend.embedded_store()`.
base::Status interproc_taint(const backend::Backend& backend, const std::filesystem::path&) {
  if (backend.is_graph_service()) return {};
  return {};
}

}  // namespace indexing
