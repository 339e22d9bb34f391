// Slices read ahead of their calls; see slices_read_ahead.h.
#include "mcp/slices_read_ahead.h"

#include <algorithm>

namespace mcp {
namespace {

// Calls sent together at a start (an agent's first batch) each read one.
constexpr std::size_t kHeldSlices = 8;

}  // namespace

void SlicesReadAhead::put(std::string name, CallDirection direction, GraphSnapshot slice) {
  std::lock_guard lock(mutex_);
  std::erase_if(held_, [&](const Held& held) { return held.name == name && held.direction == direction; });
  if (held_.size() >= kHeldSlices) held_.erase(held_.begin());
  held_.push_back({std::move(name), direction, std::move(slice)});
}

std::optional<GraphSnapshot> SlicesReadAhead::take(std::string_view key, std::string_view name,
                                                   CallDirection direction, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  auto found = std::find_if(held_.begin(), held_.end(),
                            [&](const Held& held) { return held.name == name && held.direction == direction; });
  if (found == held_.end()) return std::nullopt;
  std::optional<GraphSnapshot> slice;
  if (found->slice.key == key && found->slice.generation == generation) slice = std::move(found->slice);
  held_.erase(found);
  return slice;
}

}  // namespace mcp
