// Paging of the listing tools (`code_toc`, `code_files`): the window that
// `offset` and `limit` select, the note of a page that holds nothing, and
// how much text one page may hold before the server's output cap would cut
// it. A page that reaches that size ends at an entry and names the offset
// that continues it, so a long listing can be read to its end.
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"

namespace handlers_core {

struct PageWindow {
  std::uint64_t offset = 0;  // a negative `offset` is the first page
  std::uint64_t limit = 0;   // a negative `limit` is every entry from `offset` on
};

// `offset` and `limit` as the integer readers take them (another JSON type
// gives the default).
PageWindow page_window(const nlohmann::json& arguments, std::int64_t default_limit);

// The number of entries of `total` that the window holds.
std::uint64_t window_size(const PageWindow& window, std::uint64_t total);

// The line saying why a page holds no entry: there is none, the offset
// lies past the last one (naming the last valid offset), or the limit is 0.
std::string empty_page_note(const PageWindow& window, std::uint64_t total, std::string_view noun);

// The bytes a listing's text may take so that it, with its closing hints,
// stays under the server's output cap.
std::size_t listing_budget(const mcp::McpServerState& state);

}  // namespace handlers_core
