// The process-wide graph generation counter; see graph_generation.h.
#include "backend/graph_generation.h"

#include <atomic>

namespace backend {
namespace {

std::atomic<std::uint64_t>& counter() {
  static std::atomic<std::uint64_t> value{0};
  return value;
}

std::atomic<std::uint64_t>& node_counter() {
  static std::atomic<std::uint64_t> value{0};
  return value;
}

}  // namespace

std::uint64_t graph_generation() { return counter().load(std::memory_order_acquire); }

std::uint64_t node_generation() { return node_counter().load(std::memory_order_acquire); }

// The node counter moves first: a reader that sees the new graph
// generation also sees the node generation it goes with.
std::uint64_t bump_graph_generation() {
  node_counter().fetch_add(1, std::memory_order_acq_rel);
  return counter().fetch_add(1, std::memory_order_acq_rel) + 1;
}

std::uint64_t bump_edge_generation() { return counter().fetch_add(1, std::memory_order_acq_rel) + 1; }

}  // namespace backend
