// A source text as numbered lines, for the line-level taint heuristic.
//
// Lines are split at '\n'; a '\r' before the '\n' is dropped; a final '\n'
// gives no empty last line. The views point into the text, which must
// outlive the table; a text that is not valid UTF-8 is read through a lossy
// copy held by the table (each bad sequence becomes U+FFFD), so that one
// stray byte does not blind the expressions to its whole line.
//
// One thread at a time: the table remembers which lines may hold a sink.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace taint {

class LineTable {
 public:
  explicit LineTable(std::string_view text);
  LineTable(const LineTable&) = delete;
  LineTable& operator=(const LineTable&) = delete;

  // Line n (one-based); the empty text for 0 or a line past the end.
  std::string_view line(std::uint64_t number) const;
  std::size_t size() const { return lines_.size(); }

  // Whether line n holds the required text of some sink row (so a sink
  // expression may match it; see SinkPattern::may_match). Worked out once
  // per line: the taint searches ask it of the same lines, function after
  // function. False for a line past the end.
  bool may_hold_sink(std::uint64_t number) const;

 private:
  std::string lossy_copy_;  // only for a text that is not valid UTF-8
  std::vector<std::string_view> lines_;
  mutable std::vector<std::uint8_t> sink_answers_;  // per line: 0 not asked yet, 1 no, 2 yes
};

}  // namespace taint
