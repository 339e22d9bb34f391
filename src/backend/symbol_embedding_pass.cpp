// Picks the embedding pass by the store behind the Backend; see
// symbol_embedding_pass.h.
#include "backend/symbol_embedding_pass.h"

#include "backend/graph_service/graph_service_embedding_pass.h"

namespace embeddings {

// Sends one embedding run to the embedded store when the Backend has one, otherwise to the graph
// service, with the same settings either way.
base::Result<EmbedIndexReport> index_symbol_embeddings(const backend::Backend& backend,
                                                       std::shared_ptr<Embedder> embedder, std::size_t batch_size,
                                                       bool force, std::optional<std::size_t> limit,
                                                       const EmbedPassServices& services) {
  // The first argument's type, DatalogStore instead of Backend, selects another overload, so this
  // call does not recurse.
  if (datalog_store::DatalogStore* store = backend.embedded_store())
    return index_symbol_embeddings(*store, std::move(embedder), batch_size, force, limit, services);
  return backend::index_symbol_embeddings_on_service(backend.store(), std::move(embedder), batch_size, force, limit,
                                                     services);
}

}  // namespace embeddings
