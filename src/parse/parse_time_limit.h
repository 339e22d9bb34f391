// The bound on how long one file's parse may take.
//
// Some grammars' external scanners take time growing with the square of a
// long line (an 80 KB one-line Scala file took half a minute, one at the
// size cap would take hours), and an index of a tree must end. The runtime
// asks a progress callback every hundred parse actions; a parse that has
// used up its time there stops and gives no tree, and the file is left out
// with that reason, as a file over the size cap is.
//
// The bound counts the parsing thread's processor time, not the clock's: on
// a machine busy with other work a normal file must not be taken for a
// pathological one. The clock, cheaper to read, is read at each callback;
// the thread's processor time only once the clock says the bound may have
// passed (processor time never runs faster than the clock).
//
// Threads: a ParseDeadline belongs to the thread that parses with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

namespace parser {

// CVN_MAX_PARSE_MS: an unsigned decimal number of milliseconds (optional
// leading "+", not trimmed); unset, empty or not a number gives 5000; 0
// turns the bound off. Read on every call.
std::chrono::milliseconds parse_time_limit();

// The start of the message of a parse that ran out of time (see
// parse_time_out_message); callers tell that failure apart by it.
inline constexpr std::string_view kParseTimeOutPrefix = "parsing took over ";
// "parsing took over 5000 ms of processor time (CVN_MAX_PARSE_MS)".
std::string parse_time_out_message(std::chrono::milliseconds limit);
bool is_parse_time_out(std::string_view message);

class ParseDeadline {
 public:
  // The time starts now. A zero limit never expires.
  explicit ParseDeadline(std::chrono::milliseconds limit);
  ParseDeadline(const ParseDeadline&) = delete;
  ParseDeadline& operator=(const ParseDeadline&) = delete;

  // ts_parser_parse_string within what is left of the time: nullptr when
  // the runtime gives no tree or the time ran out (then `expired()`). After
  // a failure the parser is reset, so its next parse starts afresh rather
  // than resuming this one.
  TSTree* parse(TSParser* parser, const TSTree* old_tree, std::string_view text);

  bool expired() const { return expired_; }
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  static bool progress(TSParseState* state);
  bool out_of_time();

  std::chrono::milliseconds limit_;
  std::chrono::nanoseconds processor_at_start_{};
  // Before this moment the bound cannot have passed.
  std::chrono::steady_clock::time_point next_look_;
  bool expired_ = false;
};

}  // namespace parser
