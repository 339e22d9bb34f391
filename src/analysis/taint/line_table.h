// A source text as numbered lines, for the line-level taint heuristic.
//
// Lines are split at '\n'; a '\r' before the '\n' is dropped; a final '\n'
// gives no empty last line. The views point into the text, which must
// outlive the table; a text that is not valid UTF-8 is read through a lossy
// copy held by the table (each bad sequence becomes U+FFFD), so that one
// stray byte does not blind the expressions to its whole line.
//
// One thread at a time: the table remembers what it was asked of each line.
#pragma once

#include <cstdint>
#include <optional>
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

  // Whether line n calls a known source of outside input
  // (is_source_call_line). Worked out once per line: each function of the
  // file asks it of its definitions' lines, and a minified file's one line
  // holds every function (30,000 functions asked it of one 1.25 MB line).
  bool calls_source(std::uint64_t number) const;

  // Whether line n lies inside a request-handler class (see
  // request_handler_scope.h); the classes are found on first ask.
  bool in_request_handler(std::uint64_t number) const;

  // The local container line n stores a value into (`cmd.append(x)`,
  // `env['K'] = x`; see stored_container in taint_patterns.h), or the empty
  // text. Worked out once per line.
  std::string_view stored_container(std::uint64_t number) const;

 private:
  std::string lossy_copy_;  // only for a text that is not valid UTF-8
  std::vector<std::string_view> lines_;
  mutable std::vector<std::uint8_t> sink_answers_;  // per line: 0 not asked yet, 1 no, 2 yes
  mutable std::vector<std::uint8_t> source_answers_;  // the same for calls_source
  mutable std::optional<std::vector<bool>> handler_lines_;
  mutable std::vector<std::optional<std::string_view>> containers_;  // per line, once asked
};

}  // namespace taint
