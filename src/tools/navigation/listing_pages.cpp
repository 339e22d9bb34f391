// Paging of the listing tools; see listing_pages.h.
#include "tools/navigation/listing_pages.h"

#include <algorithm>

#include <fmt/format.h>

#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

// Room kept under the cap for what follows the entries: the continuation
// hint (with a path in it) and the closing line.
constexpr std::size_t kClosingRoom = 1024;

}  // namespace

PageWindow page_window(const nlohmann::json& arguments, std::int64_t default_limit) {
  return {as_count(integer_or(arguments, "offset", 0)), as_limit(integer_or(arguments, "limit", default_limit))};
}

std::uint64_t window_size(const PageWindow& window, std::uint64_t total) {
  if (window.offset >= total) return 0;
  return std::min(window.limit, total - window.offset);
}

std::string empty_page_note(const PageWindow& window, std::uint64_t total, std::string_view noun) {
  if (total == 0) return fmt::format("No {} to list.", noun);
  if (window.offset >= total)
    return fmt::format("No {} at offset={}: there are {}, the last at offset={}.", noun, window.offset, total,
                       total - 1);
  return fmt::format("No {} shown with limit=0; use a limit above 0.", noun);
}

std::size_t listing_budget(const mcp::McpServerState& state) {
  const std::uint64_t cap = state.max_output_chars;
  return cap > kClosingRoom ? static_cast<std::size_t>(cap - kClosingRoom) : 0;
}

}  // namespace handlers_core
