// What the scans for lines that belong above a definition (its decorators,
// its overload signatures) share: the file's first rows, and the search
// upwards for the row that opens a construct whose brackets close on the
// row just above the definition's. Pure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace handlers_core {

// The first `up_to` rows of the text (fewer when it has fewer), without
// their line ends.
std::vector<std::string_view> leading_rows(std::string_view content, std::uint64_t up_to);

// The construct ending on row `below - 1`: the nearest row at or above it,
// within `most_rows`, from which the brackets balance (by `balance_of`
// each row) and that `opens` says starts one. None when the brackets open
// more than they close first, a balanced row opens nothing, or the search
// runs out.
std::optional<std::uint64_t> balanced_opener_above(const std::vector<std::string_view>& rows, std::uint64_t below,
                                                   std::uint64_t most_rows,
                                                   const std::function<int(std::string_view)>& balance_of,
                                                   const std::function<bool(std::string_view)>& opens);

}  // namespace handlers_core
