// A source text as numbered lines, for the line-level taint heuristic.
//
// Lines are split at '\n'; a '\r' before the '\n' is dropped; a final '\n'
// gives no empty last line. The views point into the text, which must
// outlive the table.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace taint {

class LineTable {
 public:
  explicit LineTable(std::string_view text);

  // Line n (one-based); the empty text for 0 or a line past the end.
  std::string_view line(std::uint64_t number) const;
  std::size_t size() const { return lines_.size(); }

 private:
  std::vector<std::string_view> lines_;
};

}  // namespace taint
