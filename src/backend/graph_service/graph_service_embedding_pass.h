// The embedding pass over the graph service: the same pass as the embedded
// store's (symbol texts, fingerprints, batches, the slow-batch guard), with
// the vectors kept as Embedding nodes through the store's Cypher
// statements. Unlike the embedded reset, a failed reset under `force` ends
// the pass with its error.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "backend/graph_store.h"
#include "store/symbol_embeddings.h"

namespace backend {

// Fails only when the reset or the symbol list fails; a batch size of 0 is
// taken as 1.
base::Result<embeddings::EmbedIndexReport> index_symbol_embeddings_on_service(
    GraphStore& store, std::shared_ptr<embeddings::Embedder> embedder, std::size_t batch_size, bool force,
    std::optional<std::size_t> limit, const embeddings::EmbedPassServices& services);

}  // namespace backend
