// An immutable text whose copies share one block.
//
// A whole-tree run holds millions of records that repeat a few hundred
// thousand texts (every call of a function names its caller's id): held as
// std::string each, every record carried a 32-byte string and a heap copy
// of the id of its own. A SharedText is one pointer; the block it points to
// holds the count of its holders, the text's size and its characters, made
// once and freed with its last holder.
//
// Thread-safe as std::shared_ptr is: copies on different threads may share
// a block (the count is atomic); one SharedText object is not written from
// two threads at once. The text never changes once made.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace base {

class SharedText {
 public:
  SharedText() noexcept = default;
  // Implicit, as a std::string is made from the same: a record's field
  // that was a std::string takes the texts it took.
  SharedText(std::string_view text);  // NOLINT(google-explicit-constructor)
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string_view(text)) {}        // NOLINT

  SharedText(const SharedText& other) noexcept : block_(other.block_) { hold(); }
  SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedText& operator=(const SharedText& other) noexcept {
    if (block_ != other.block_) {
      SharedText copy(other);
      swap(copy);
    }
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    SharedText taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~SharedText() { release(); }

  void swap(SharedText& other) noexcept { std::swap(block_, other.block_); }
  void clear() noexcept { release(); }

  std::string_view view() const noexcept {
    return block_ == nullptr ? std::string_view() : std::string_view(block_->text, block_->size);
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }
  const char* data() const noexcept { return view().data(); }
  std::size_t size() const noexcept { return block_ == nullptr ? 0 : block_->size; }
  bool empty() const noexcept { return size() == 0; }
  // Whether both hold the one block (not merely equal texts).
  bool shares_with(const SharedText& other) const noexcept { return block_ == other.block_; }

  friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
    return a.block_ == b.block_ || a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
    if (a.block_ == b.block_) return std::strong_ordering::equal;
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept {
    return a.view() <=> b;
  }
  // (A std::string or a literal converts both to a view and to a
  // SharedText: these say which.)
  friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

 private:
  struct Block {
    std::atomic<std::uint32_t> holders;
    std::uint32_t size;
    char text[1];  // `size` characters (and a closing NUL)
  };
  void hold() noexcept {
    if (block_ != nullptr) block_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept;

  Block* block_ = nullptr;
};

}  // namespace base

template <>
struct fmt::formatter<base::SharedText> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const base::SharedText& text, FormatContext& context) const {
    return fmt::formatter<std::string_view>::format(text.view(), context);
  }
};
