// The graph generation counter; see graph_generation.h.
#include "backend/graph_generation.h"

namespace backend {

// Acquire/release: a reader that sees the new value also sees the write
// that the bump followed.
std::uint64_t graph_generation() { return GRAPH_GENERATION.load(std::memory_order_acquire); }

std::uint64_t bump_graph_generation() { return GRAPH_GENERATION.fetch_add(1, std::memory_order_acq_rel) + 1; }

}  // namespace backend
