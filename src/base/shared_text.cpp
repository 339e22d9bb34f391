#include "base/shared_text.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace base {

SharedText::SharedText(std::string_view text) {
  // An empty text holds no block: the records that leave a field empty
  // (most of them, for some fields) cost a null pointer.
  if (text.empty()) return;
  // As std::string does past its max_size (an id of 4 GiB is not a text
  // this program makes).
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("SharedText: text too long");
  void* memory = std::malloc(offsetof(Block, text) + text.size() + 1);
  if (memory == nullptr) throw std::bad_alloc();
  block_ = static_cast<Block*>(memory);
  new (&block_->holders) std::atomic<std::uint32_t>(1);
  block_->size = static_cast<std::uint32_t>(text.size());
  std::memcpy(block_->text, text.data(), text.size());
  block_->text[text.size()] = '\0';
}

void SharedText::release() noexcept {
  if (block_ == nullptr) return;
  if (block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->holders.~atomic();
    std::free(block_);
  }
  block_ = nullptr;
}

}  // namespace base
