// The embedding pass over whichever store a Backend holds: the embedded
// store's own pass, or the graph service's, which keeps the vectors as
// Embedding nodes. Callers (the embedding index tool, the background
// embedding queue, the conductor) hold a Backend and call this.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "backend/backend.h"
#include "store/symbol_embeddings.h"

namespace embeddings {

// Fails only when the symbol list cannot be read, or, on the graph
// service, when the reset under `force` fails.
base::Result<EmbedIndexReport> index_symbol_embeddings(const backend::Backend& backend,
                                                       std::shared_ptr<Embedder> embedder, std::size_t batch_size,
                                                       bool force, std::optional<std::size_t> limit,
                                                       const EmbedPassServices& services);

}  // namespace embeddings
