// Newline-delimited messages read in blocks: the one splitter the relays
// share, so a line cut across reads is joined the same way everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace workspace {

// Splits `bytes` into the lines they end, `partial` holding what waits for
// its line feed across calls. A line past `longest` is dropped as it comes
// (`overlong` stays set until its line feed), so memory stays bounded
// however long a peer's line runs; `take_line` sees only whole lines.
template <typename TakeLine>
void split_lines(std::string_view bytes, std::string& partial, bool& overlong, std::size_t longest,
                 TakeLine take_line) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!overlong && partial.size() + piece.size() > longest) {
      overlong = true;
      partial.clear();
      partial.shrink_to_fit();
    }
    if (!overlong) partial.append(piece);
    if (end == std::string_view::npos) return;
    if (!overlong) take_line(std::string_view(partial));
    partial.clear();
    overlong = false;
    bytes.remove_prefix(end + 1);
  }
}

}  // namespace workspace
