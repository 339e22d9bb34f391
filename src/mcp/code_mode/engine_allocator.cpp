// Mirrors the engine's default allocator (usable size plus a fixed overhead
// per block counts against the limit) and records every refusal.
#include "mcp/code_mode/engine_allocator.h"

#include <malloc.h>

#include <cstdlib>

namespace sandbox {
namespace {

constexpr std::size_t kBlockOverhead = 8;

std::size_t block_size(const void* block) { return malloc_usable_size(const_cast<void*>(block)) + kBlockOverhead; }

void* refuse(JSMallocState* state) {
  static_cast<AllocationRecord*>(state->opaque)->refused = true;
  return nullptr;
}

void* record_malloc(JSMallocState* state, std::size_t size) {
  if (state->malloc_size + size > state->malloc_limit) return refuse(state);
  void* block = std::malloc(size);
  if (block == nullptr) return refuse(state);
  state->malloc_count++;
  state->malloc_size += block_size(block);
  return block;
}

void record_free(JSMallocState* state, void* block) {
  if (block == nullptr) return;
  state->malloc_count--;
  state->malloc_size -= block_size(block);
  std::free(block);
}

void* record_realloc(JSMallocState* state, void* block, std::size_t size) {
  if (block == nullptr) return size == 0 ? nullptr : record_malloc(state, size);
  if (size == 0) {
    record_free(state, block);
    return nullptr;
  }
  const std::size_t old_size = block_size(block);
  if (state->malloc_size + size > state->malloc_limit + old_size) return refuse(state);
  void* moved = std::realloc(block, size);
  if (moved == nullptr) return refuse(state);
  state->malloc_size += block_size(moved) - old_size;
  return moved;
}

std::size_t record_usable_size(const void* block) { return malloc_usable_size(const_cast<void*>(block)); }

constexpr JSMallocFunctions kRecordingAllocator = {record_malloc, record_free, record_realloc, record_usable_size};

}  // namespace

const JSMallocFunctions& recording_allocator() { return kRecordingAllocator; }

}  // namespace sandbox
