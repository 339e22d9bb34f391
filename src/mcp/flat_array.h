// An array of plain records that is either owned (built in memory) or a
// view into memory someone else keeps alive (a mapped copy file), read the
// same way in both cases. Owned records are held through the same keeper,
// so that another array may share them (see shared).
//
// The navigation tools' kept copies of a large graph are tens of millions
// of records; laid out this way they can be written to a file and used
// straight from its mapping at the next start, without a rebuild. Moving
// keeps the view valid (a vector's buffer moves with it); copying is not
// offered. Read-only once built, so any number of threads may read it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace mcp {

template <typename T>
class FlatArray {
  static_assert(std::is_trivially_copyable_v<T>, "a flat array holds plain records only");

 public:
  FlatArray() = default;
  explicit FlatArray(std::vector<T> owned) {
    auto kept = std::make_shared<const std::vector<T>>(std::move(owned));
    view_ = std::span<const T>(*kept);
    keeper_ = std::move(kept);
  }
  // A view of records whose memory `keeper` holds.
  FlatArray(std::span<const T> view, std::shared_ptr<const void> keeper) : view_(view), keeper_(std::move(keeper)) {}

  // An owned array of `count` records left unwritten, filled afterwards
  // through `out` before anyone reads it. A large one is memory fresh from
  // the system whose pages become resident only as they are written: a
  // build that copies its rows in while it gives back the chunks they were
  // read into then holds them about once, not twice (a zero-filled vector
  // makes every page resident before the first row is copied).
  static FlatArray for_overwrite(std::size_t count, T*& out) {
    void* memory = std::malloc(std::max<std::size_t>(count, 1) * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    out = static_cast<T*>(memory);
    return FlatArray(std::span<const T>(out, count), std::shared_ptr<const void>(memory, std::free));
  }

  FlatArray(FlatArray&& other) noexcept { *this = std::move(other); }
  FlatArray& operator=(FlatArray&& other) noexcept {
    view_ = other.view_;
    keeper_ = std::move(other.keeper_);
    other.view_ = {};
    return *this;
  }
  FlatArray(const FlatArray&) = delete;
  FlatArray& operator=(const FlatArray&) = delete;

  // The same records for another holder, kept alive by either: tables
  // made again over a new node list share their edges with the tables
  // they replace rather than copy them (0.19 GB on the Linux tree, held
  // twice while both were alive). A view whose memory nobody here keeps is
  // copied.
  FlatArray shared() const {
    if (keeper_ || view_.empty()) return FlatArray(view_, keeper_);
    return FlatArray(std::vector<T>(view_.begin(), view_.end()));
  }

  // Whether no other array shares these records (false for a view whose
  // memory nobody here keeps).
  bool sole_holder() const { return keeper_.use_count() == 1; }

  // Hands the whole pages among records [0, count) back to the system:
  // for the one holder of an array nobody shares (sole_holder), which
  // reads it once, front to back, and lets go of it after (a patch
  // building its successor), so that the two stand in memory about once,
  // not twice. Those records read as zeros afterwards, or as the file a
  // view maps.
  void give_back_front(std::size_t count) const {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(view_.data());
    const std::uintptr_t end = begin + std::min(count, view_.size()) * sizeof(T);
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = end / page * page;
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  }

  std::span<const T> span() const { return view_; }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const T& operator[](std::size_t index) const { return view_[index]; }
  const T* data() const { return view_.data(); }
  auto begin() const { return view_.begin(); }
  auto end() const { return view_.end(); }
  const T& back() const { return view_.back(); }

 private:
  std::span<const T> view_;
  std::shared_ptr<const void> keeper_;
};

}  // namespace mcp
