// Search-output lines; see search_lines.h.
#include "tools/source/search_lines.h"

#include "base/text.h"
#include "tools/source/diff_hunks.h"

namespace handlers_schema {

// Splits each line at its first two colons, so later colons stay in the text. The results are
// views that own nothing, so the buffer behind `output` must outlive them.
std::vector<SearchLine> read_search_lines(std::string_view output) {
  std::vector<SearchLine> lines;
  for (std::string_view line : base::split_lines(output)) {
    const size_t first = line.find(':');
    if (first == std::string_view::npos) continue;
    const size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    SearchLine read{line.substr(0, first), 0, line.substr(second + 1)};
    // A middle field that is no number still keeps its line, reset to 0 whatever the failed parse
    // left there.
    if (!handlers_git::parse_u32(line.substr(first + 1, second - first - 1), read.line)) read.line = 0;
    lines.push_back(read);
  }
  return lines;
}

std::string_view cut_query(std::string_view path) {
  const size_t cut = path.find_first_of("?#");
  return cut == std::string_view::npos ? path : path.substr(0, cut);
}

}  // namespace handlers_schema
