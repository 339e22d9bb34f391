// An append-only run of plain records held in chunks mapped from the
// system, for the rows a read of the whole graph takes in before they are
// laid out in their final arrays.
//
// A vector grown by doubling holds its old buffer and the new one at once
// at each growth, and its freed buffers stay with the allocator; the rows of
// a large graph, read in pieces on several threads, then cost about twice
// their size at the peak of the read. Here a chunk is never moved, its
// unused tail is never touched (so never resident), and `drain_into`
// copies the records out chunk by chunk, giving each back to the system as
// soon as it is copied: the read costs the final arrays and a few chunks.
//
// Not thread-safe; movable, not copyable.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace mcp {

template <typename T>
class RecordChunks {
  static_assert(std::is_trivially_copyable_v<T>, "record chunks hold plain records only");

 public:
  RecordChunks() = default;
  RecordChunks(RecordChunks&& other) noexcept { *this = std::move(other); }
  RecordChunks& operator=(RecordChunks&& other) noexcept {
    if (this != &other) {
      release();
      chunks_ = std::move(other.chunks_);
      size_ = std::exchange(other.size_, 0);
      other.chunks_.clear();
    }
    return *this;
  }
  RecordChunks(const RecordChunks&) = delete;
  RecordChunks& operator=(const RecordChunks&) = delete;
  ~RecordChunks() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void push_back(const T& record) { append(&record, 1); }
  void append(const T* records, std::size_t count) {
    while (count > 0) {
      if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) add_chunk();
      Chunk& last = chunks_.back();
      const std::size_t taken = std::min(count, last.capacity - last.used);
      std::memcpy(last.data + last.used, records, taken * sizeof(T));
      last.used += taken;
      records += taken;
      count -= taken;
      size_ += taken;
    }
  }

  // Calls `visit(records, count)` for each chunk in order; then the chunks
  // are given back and the run is empty.
  template <typename Visit>
  void drain(Visit visit) {
    for (Chunk& chunk : chunks_) {
      visit(static_cast<const T*>(chunk.data), chunk.used);
      unmap(chunk);
    }
    chunks_.clear();
    size_ = 0;
  }
  // Copies every record to `out`, in order, and empties the run (see drain).
  void drain_into(T* out) {
    drain([&](const T* records, std::size_t count) {
      if (count > 0) std::memcpy(out, records, count * sizeof(T));
      out += count;
    });
  }

 private:
  // Chunks grow from a page's worth to kLargestChunkBytes, so a small run
  // (a list of a few files) maps little and a large one few chunks.
  static constexpr std::size_t kFirstChunkBytes = 64u << 10;
  static constexpr std::size_t kLargestChunkBytes = 8u << 20;

  struct Chunk {
    T* data = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };

  void add_chunk() {
    const std::size_t bytes =
        chunks_.empty() ? kFirstChunkBytes
                        : std::min(kLargestChunkBytes, chunks_.back().capacity * sizeof(T) * 2);
    const std::size_t capacity = std::max<std::size_t>(1, bytes / sizeof(T));
    void* mapped = ::mmap(nullptr, capacity * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    chunks_.push_back({static_cast<T*>(mapped), capacity, 0});
  }
  static void unmap(Chunk& chunk) {
    if (chunk.data != nullptr) ::munmap(chunk.data, chunk.capacity * sizeof(T));
    chunk.data = nullptr;
  }
  void release() {
    for (Chunk& chunk : chunks_) unmap(chunk);
    chunks_.clear();
    size_ = 0;
  }

  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
};

}  // namespace mcp
