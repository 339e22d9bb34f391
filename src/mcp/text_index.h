// A set of distinct texts numbered in order of arrival, for the builds of
// the kept tables over millions of ids: one open-addressed array of slots
// (an entry's number and a part of its text's hash), the texts themselves
// read back through the caller's function, so no text is copied and no node
// is allocated per entry.
//
// Against a hash map of views, on the Linux tree's 13M ids: about a third
// of the memory and fewer cache misses per lookup, the hash compared before
// any text is read. Not thread-safe; the texts must stay put while it lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace mcp {

class TextIndex {
 public:
  // The text of entry `index`.
  using TextOf = std::function<std::string_view(std::uint32_t)>;

  TextIndex(std::size_t expected_entries, TextOf text_of);
  // The index of entries [0, count), whose texts are known to be distinct
  // (a relation's keys), filled on up to `threads` threads at once; room is
  // left for `expected_entries` in all. Used afterwards as any other.
  static TextIndex of_distinct(std::size_t count, std::size_t expected_entries, TextOf text_of,
                               std::size_t threads);

  // The number of the entry equal to `text`, or none.
  std::optional<std::uint32_t> find(std::string_view text) const;
  // Records `text` as the next entry unless present; its number either
  // way, and whether it was added. An added text must read back through
  // `text_of` from now on.
  std::pair<std::uint32_t, bool> insert(std::string_view text);
  std::size_t size() const { return size_; }

 private:
  // Eight bytes, aligned so that of_distinct fills slots with one
  // compare-and-swap each.
  struct alignas(8) Slot {
    std::uint32_t entry_plus_one = 0;  // 0: empty
    std::uint32_t hash_tag = 0;
  };
  static std::uint64_t hash_of(std::string_view text);
  // The slot holding `text`, or the empty slot where it would go.
  std::size_t slot_of(std::string_view text, std::uint64_t hash) const;
  void grow();

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  TextOf text_of_;
};

}  // namespace mcp
