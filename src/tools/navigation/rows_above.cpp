// The search upwards from a definition; see rows_above.h.
#include "tools/navigation/rows_above.h"

namespace handlers_core {

// Cuts the start of a text into rows and climbs from a given row to the one where a bracketed
// construct starts. The rows are views into `content`, which must outlive them.
std::vector<std::string_view> leading_rows(std::string_view content, std::uint64_t up_to) {
  std::vector<std::string_view> rows;
  std::size_t start = 0;
  while (rows.size() < up_to && start <= content.size()) {
    const std::size_t end = content.find('\n', start);
    std::string_view row = content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (row.ends_with('\r')) row.remove_suffix(1);
    rows.push_back(row);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return rows;
}

std::optional<std::uint64_t> balanced_opener_above(const std::vector<std::string_view>& rows, std::uint64_t below,
                                                   std::uint64_t most_rows,
                                                   const std::function<int(std::string_view)>& balance_of,
                                                   const std::function<bool(std::string_view)>& opens) {
  int balance = 0;
  // `below` may be at most `rows.size()`, as the row above it is read first. Climbing meets
  // closers before openers, so the balance goes negative first: with ")" (-1), "x," (0) and
  // "@deco(" (+1) it runs -1, -1, 0 and the "@deco(" row is tested.
  for (std::uint64_t row = below; row > 0 && below - row < most_rows; --row) {
    balance += balance_of(rows[row - 1]);
    if (balance > 0) return std::nullopt;
    if (balance == 0 && opens(rows[row - 1])) return row - 1;
    // A row of its own that opens no construct ends the search.
    if (balance == 0) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace handlers_core
