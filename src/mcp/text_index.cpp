// The open-addressed text set; see text_index.h.
#include "mcp/text_index.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <thread>

namespace mcp {

TextIndex::TextIndex(std::size_t expected_entries, TextOf text_of) : text_of_(std::move(text_of)) {
  // At most half full, so probe runs stay short.
  slots_.resize(std::bit_ceil(std::max<std::size_t>(16, expected_entries * 2)));
}

TextIndex TextIndex::of_distinct(std::size_t count, std::size_t expected_entries, TextOf text_of,
                                 std::size_t threads) {
  TextIndex index(0, std::move(text_of));
  // Filled once and then mostly read: up to 70 % full rather than half,
  // which on the Linux tree's 10M node ids halves a table of 268 MB that
  // stood at the peak of the server's hand-over. A lookup that misses
  // (an id no node bears) probes a few slots more, within a cache line or
  // two, and the tag decides nearly every probe without reading a text.
  const std::size_t entries = std::max(count, expected_entries);
  index.slots_.assign(std::bit_ceil(std::max<std::size_t>(16, entries + entries * 3 / 7 + 1)), Slot{});
  const std::size_t mask = index.slots_.size() - 1;
  // Texts are distinct, so an entry only looks for a free slot: claiming
  // one is a compare-and-swap from empty, and no probe compares texts.
  // Slots are claimed at random places in a table of hundreds of MB: the
  // hashes are taken a few entries ahead and their slots fetched meanwhile,
  // so that a claim seldom waits for memory.
  constexpr std::size_t kAhead = 16;
  auto fill = [&](std::size_t from, std::size_t to) {
    std::array<std::uint64_t, kAhead> ahead{};
    auto hash_ahead = [&](std::size_t entry) {
      const std::uint64_t hash = hash_of(index.text_of_(static_cast<std::uint32_t>(entry)));
      __builtin_prefetch(&index.slots_[static_cast<std::size_t>(hash) & mask], 1);
      ahead[entry % kAhead] = hash;
    };
    for (std::size_t entry = from; entry < std::min(to, from + kAhead); ++entry) hash_ahead(entry);
    for (std::size_t entry = from; entry < to; ++entry) {
      const std::uint64_t hash = ahead[entry % kAhead];
      if (entry + kAhead < to) hash_ahead(entry + kAhead);
      const Slot filled{static_cast<std::uint32_t>(entry + 1), static_cast<std::uint32_t>(hash >> 32)};
      for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        Slot empty{};
        if (std::atomic_ref<Slot>(index.slots_[at]).compare_exchange_strong(empty, filled, std::memory_order_relaxed))
          break;
      }
    }
  };
  threads = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(1, count / 65536));
  {
    std::vector<std::jthread> helpers;
    const std::size_t share = (count + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t)
      helpers.emplace_back(fill, std::min(count, t * share), std::min(count, (t + 1) * share));
    fill(0, std::min(count, share));
  }  // the threads' writes are seen here once they are joined
  index.size_ = count;
  return index;
}

std::uint64_t TextIndex::hash_of(std::string_view text) {
  // 64-bit FNV-1a over 8-byte words, then a final mix: the ids differ
  // mostly in their tails, which every word reaches.
  std::uint64_t hash = 0xcbf29ce484222325ULL ^ text.size();
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    for (int byte = 0; byte < 8; ++byte)
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at + byte])) << (8 * byte);
    hash = (hash ^ word) * 0x100000001b3ULL;
    hash ^= hash >> 29;
  }
  for (; at < text.size(); ++at) hash = (hash ^ static_cast<unsigned char>(text[at])) * 0x100000001b3ULL;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  return hash;
}

std::size_t TextIndex::slot_of(std::string_view text, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entry_plus_one == 0) return at;
    if (slot.hash_tag == tag && text_of_(slot.entry_plus_one - 1) == text) return at;
  }
}

std::optional<std::uint32_t> TextIndex::find(std::string_view text) const {
  const Slot& slot = slots_[slot_of(text, hash_of(text))];
  if (slot.entry_plus_one == 0) return std::nullopt;
  return slot.entry_plus_one - 1;
}

std::pair<std::uint32_t, bool> TextIndex::insert(std::string_view text) {
  const std::uint64_t hash = hash_of(text);
  std::size_t at = slot_of(text, hash);
  if (slots_[at].entry_plus_one != 0) return {slots_[at].entry_plus_one - 1, false};
  if ((size_ + 1) * 2 > slots_.size()) {
    grow();
    at = slot_of(text, hash);
  }
  const auto entry = static_cast<std::uint32_t>(size_++);
  slots_[at] = {entry + 1, static_cast<std::uint32_t>(hash >> 32)};
  return {entry, true};
}

void TextIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry_plus_one == 0) continue;
    const std::uint64_t hash = hash_of(text_of_(slot.entry_plus_one - 1));
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    while (slots_[at].entry_plus_one != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace mcp
