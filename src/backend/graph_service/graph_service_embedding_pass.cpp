// The graph service's embedding pass; see graph_service_embedding_pass.h.
#include "backend/graph_service/graph_service_embedding_pass.h"

#include "store/embedding_pass.h"

namespace backend {

// Forwards its arguments unchanged to run_embedding_pass, giving up its share of the embedder, so
// batching, limits and the reset are decided there and the store is reached through GraphStore.
base::Result<embeddings::EmbedIndexReport> index_symbol_embeddings_on_service(
    GraphStore& store, std::shared_ptr<embeddings::Embedder> embedder, std::size_t batch_size, bool force,
    std::optional<std::size_t> limit, const embeddings::EmbedPassServices& services) {
  return embeddings::run_embedding_pass(store, std::move(embedder), batch_size, force, limit, services);
}

}  // namespace backend
