// SQLite's B-tree pages as they lie in the file: see btree_page.h.
#include "datalog/btree_page.h"

#include <algorithm>
#include <cstring>

namespace datalog::btree_page {

namespace {

// A varint of SQLite's file format at `at`: its value and the bytes it
// takes, none past `end`.
std::optional<std::pair<std::uint64_t, std::size_t>> varint(const std::string& bytes, std::size_t at, std::size_t end) {
  std::uint64_t value = 0;
  for (std::size_t used = 0; used < 9; ++used) {
    if (at + used >= end) return std::nullopt;
    const auto byte = static_cast<unsigned char>(bytes[at + used]);
    if (used == 8) return std::pair{(value << 8) | byte, used + 1};
    value = (value << 7) | (byte & 0x7f);
    if ((byte & 0x80) == 0) return std::pair{value, used + 1};
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t big_endian_32(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

std::uint32_t big_endian_16(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1]));
}

std::optional<unsigned char> kind_of(std::uint32_t page, const std::string& bytes) {
  const std::size_t head = header_at(page);
  if (bytes.size() < head + 8) return std::nullopt;
  return static_cast<unsigned char>(bytes[head]);
}

std::optional<std::vector<std::uint32_t>> children_of(std::uint32_t page, const std::string& bytes) {
  const std::size_t head = header_at(page);
  if (bytes.size() < head + 12) return std::nullopt;
  const auto kind = static_cast<unsigned char>(bytes[head]);
  if (kind != kIndexInterior && kind != kTableInterior) return std::nullopt;
  const std::size_t cells = big_endian_16(bytes, head + 3);
  if (head + 12 + 2 * cells > bytes.size()) return std::nullopt;
  std::vector<std::uint32_t> children;
  children.reserve(cells + 1);
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const std::size_t at = big_endian_16(bytes, head + 12 + 2 * cell);
    if (at < head + 12 || at + 4 > bytes.size()) return std::nullopt;
    children.push_back(big_endian_32(bytes, at));
  }
  children.push_back(big_endian_32(bytes, head + 8));
  return children;
}

std::optional<int> first_column_against(std::uint32_t page, const std::string& bytes, std::size_t cell,
                                        std::string_view text) {
  const std::size_t head = header_at(page);
  if (bytes.size() < head + 12 || static_cast<unsigned char>(bytes[head]) != kIndexInterior) return std::nullopt;
  if (cell >= big_endian_16(bytes, head + 3) || head + 12 + 2 * (cell + 1) > bytes.size()) return std::nullopt;
  // An index interior cell: its left child (4 bytes), the payload's size,
  // then the payload (a record) as far as the page holds it: a long key's
  // tail lies on overflow pages, its first column nearly always here.
  const std::size_t at = big_endian_16(bytes, head + 12 + 2 * cell);
  const std::size_t end = bytes.size();
  auto size = varint(bytes, at + 4, end);
  if (!size) return std::nullopt;
  const std::size_t record = at + 4 + size->second;
  auto header_size = varint(bytes, record, end);
  if (!header_size || header_size->first < header_size->second) return std::nullopt;
  auto type = varint(bytes, record + header_size->second, end);
  if (!type) return std::nullopt;
  const std::uint64_t serial = type->first;
  if (serial < 12) return -1;  // NULL or a number
  if (serial % 2 == 0) return 1;  // a blob
  const std::size_t length = static_cast<std::size_t>((serial - 13) / 2);
  const std::size_t body = record + static_cast<std::size_t>(header_size->first);
  if (body > end) return std::nullopt;
  // (Cut short by the page's end: what is here still orders it, unless
  // the text is a prefix of it.)
  const std::size_t here = std::min(length, end - body);
  const std::string_view stored(bytes.data() + body, here);
  const int order = stored.compare(0, std::min(here, text.size()), text.substr(0, std::min(here, text.size())));
  if (order != 0) return order < 0 ? -1 : 1;
  if (here < length && text.size() >= here) return std::nullopt;
  if (length == text.size()) return 0;
  return length < text.size() ? -1 : 1;
}

std::vector<Overflow> overflow_of_cells(std::uint32_t page, const std::string& bytes, std::size_t usable) {
  std::vector<Overflow> found;
  const std::size_t head = header_at(page);
  if (usable < 512 || bytes.size() < head + 12 || static_cast<unsigned char>(bytes[head]) != kIndexInterior)
    return found;
  const std::size_t cells = big_endian_16(bytes, head + 3);
  if (head + 12 + 2 * cells > bytes.size()) return found;
  // How much of a payload an index page holds itself (SQLite's btree.c).
  const std::size_t max_local = (usable - 12) * 64 / 255 - 23;
  const std::size_t min_local = (usable - 12) * 32 / 255 - 23;
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const std::size_t at = big_endian_16(bytes, head + 12 + 2 * cell);
    auto size = varint(bytes, at + 4, bytes.size());
    if (!size || size->first <= max_local) continue;
    const std::uint64_t payload = size->first;
    std::size_t local = min_local + static_cast<std::size_t>((payload - min_local) % (usable - 4));
    if (local > max_local) local = min_local;
    const std::size_t pointer = at + 4 + size->second + local;
    if (pointer + 4 > bytes.size()) continue;
    const std::uint32_t first = big_endian_32(bytes, pointer);
    if (first < 2) continue;
    found.push_back({first, static_cast<std::size_t>((payload - local + usable - 5) / (usable - 4))});
  }
  return found;
}

}  // namespace datalog::btree_page
