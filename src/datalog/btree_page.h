// Reading SQLite's B-tree pages as they lie in the file: the few fields
// the store's own walks need (the children of an interior page, the first
// column of an index cell's key), for hints that go below SQLite's API
// (resident_pages.h, insert_siblings.h). Nothing here writes; a page that
// is not what it is read as gives nothing, never a wrong child.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datalog::btree_page {

inline constexpr unsigned char kIndexInterior = 2;
inline constexpr unsigned char kTableInterior = 5;
inline constexpr unsigned char kIndexLeaf = 10;
inline constexpr unsigned char kTableLeaf = 13;

std::uint32_t big_endian_32(const std::string& bytes, std::size_t at);
std::uint32_t big_endian_16(const std::string& bytes, std::size_t at);

// Page 1 begins with the file's header; its cells' offsets still count
// from the page's start.
inline std::size_t header_at(std::uint32_t page) { return page == 1 ? 100 : 0; }

// The page's kind (one of the four above, or another byte), none when the
// page is too short to hold a header.
std::optional<unsigned char> kind_of(std::uint32_t page, const std::string& bytes);

// The children of an interior page, in order (the right-most last), or
// nothing when `bytes` is not one.
std::optional<std::vector<std::uint32_t>> children_of(std::uint32_t page, const std::string& bytes);

// How an index interior page's cell's key compares, by its first column
// alone, with a text: below, equal or above. SQLite orders NULL and
// numbers before any text, and blobs after; texts by their bytes (the
// BINARY collation). None when the cell cannot be read.
std::optional<int> first_column_against(std::uint32_t page, const std::string& bytes, std::size_t cell,
                                        std::string_view text);

// The first overflow page of each of an index interior page's cells whose
// key runs past the page (a long key: SQLite compares a search with the
// whole of it, reading its overflow pages, which lie one after the other),
// with the overflow pages that key fills. `usable` is the page's size less
// the bytes the file reserves. Nothing for another kind of page.
struct Overflow {
  std::uint32_t first = 0;
  std::size_t pages = 0;
};
std::vector<Overflow> overflow_of_cells(std::uint32_t page, const std::string& bytes, std::size_t usable);

}  // namespace datalog::btree_page
