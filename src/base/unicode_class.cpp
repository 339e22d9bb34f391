/*
 * Answers class questions from bit tables that are filled block by block. A query picks the block
 * by c / 256 and the bit by c % 256; the first query in a block runs three regexes over its code
 * points, and later ones only read. ASCII letters and digits are decided without the table.
 */
#include "base/unicode_class.h"

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <mutex>

#include "base/panic.h"
#include "base/regex.h"
#include "base/text.h"

namespace base {
namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;
// 0x110000 / 256 gives 4352 blocks.
constexpr std::size_t kBlocks = (kLastCodePoint + 1) / 256;

// Two bits per code point of one block: alphabetic, numeric.
struct Block {
  std::bitset<256> alphabetic;
  std::bitset<256> numeric;
  std::bitset<256> punctuation;
};

class ClassTable {
 public:
  // Callers must keep c within kLastCodePoint, as the index is not checked. The first load takes
  // no lock; the second, under the mutex, keeps two threads from building the same block.
  const Block& block(char32_t c) {
    std::size_t index = c / 256;
    if (const Block* ready = blocks_[index].load(std::memory_order_acquire)) return *ready;
    std::lock_guard lock(mutex_);
    if (const Block* ready = blocks_[index].load(std::memory_order_relaxed)) return *ready;
    auto made = std::make_unique<Block>();
    static const Regex alphabetic = compile(R"(\p{Alphabetic})");
    static const Regex numeric = compile(R"(\p{N})");
    static const Regex punctuation = compile(R"(\p{P})");
    for (char32_t i = 0; i < 256; ++i) {
      char32_t code = static_cast<char32_t>(index * 256 + i);
      // Their bits stay zero, so they belong to no class.
      if (code >= 0xD800 && code <= 0xDFFF) continue;  // surrogates are no characters
      std::string text;
      append_utf8(text, code);
      made->alphabetic[i] = alphabetic.full_match(text).has_value();
      made->numeric[i] = numeric.full_match(text).has_value();
      made->punctuation[i] = punctuation.full_match(text).has_value();
    }
    const Block* kept = made.release();
    // The release store pairs with the acquire load above, so a reader that sees the pointer also
    // sees the filled bits. Published blocks are not replaced or freed, which keeps returned
    // references valid.
    blocks_[index].store(kept, std::memory_order_release);
    return *kept;
  }

 private:
  static Regex compile(const char* pattern) {
    auto compiled = Regex::compile(pattern);
    if (!compiled) panic("character class pattern does not compile: " + compiled.error().message());
    return *compiled;
  }
  std::mutex mutex_;
  std::array<std::atomic<const Block*>, kBlocks> blocks_{};
};

ClassTable& table() {
  static ClassTable* instance = new ClassTable();  // lives for the process
  return *instance;
}

}  // namespace

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c > kLastCodePoint) return false;
  return table().block(c).alphabetic[c % 256];
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  if (c > kLastCodePoint) return false;
  return table().block(c).numeric[c % 256];
}

bool is_punctuation(char32_t c) {
  // Keeps the block index inside the array.
  if (c > kLastCodePoint) return false;
  return table().block(c).punctuation[c % 256];
}

}  // namespace base
