// The process-wide graph generation counter; see graph_generation.h.
#include "backend/graph_generation.h"

#include <atomic>

namespace backend {
namespace {

std::atomic<std::uint64_t>& counter() {
  static std::atomic<std::uint64_t> value{0};
  return value;
}

}  // namespace

std::uint64_t graph_generation() { return counter().load(std::memory_order_acquire); }

std::uint64_t bump_graph_generation() { return counter().fetch_add(1, std::memory_order_acq_rel) + 1; }

}  // namespace backend
