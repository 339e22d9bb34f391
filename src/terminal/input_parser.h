// Decodes the bytes a terminal sends into events: UTF-8 characters,
// control characters, Alt as an Esc prefix, CSI and SS3 sequences with
// xterm modifier codes, CSI-u keys (with repeat and release), SGR and X10
// mouse reports, bracketed paste and focus reports.
//
// Bytes may arrive in any pieces: an unfinished sequence waits for the
// rest. The reader calls `input_went_quiet` after a short pause, which turns
// a lone Esc into the Esc key; a paste is never ended by a pause, so pasted
// text can never act as keys. A sequence that has not ended after 256 bytes
// is dropped (a runaway sender cannot make the buffer grow without bound).
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/keys.h"

namespace terminal {

class InputParser {
 public:
  static constexpr std::size_t kLongestSequence = 256;

  void feed(std::string_view bytes);
  // The next decoded event, oldest first.
  std::optional<Event> next();
  bool has_events() const { return !events_.empty(); }
  // Bytes kept for a sequence not yet finished (not counting a paste).
  bool has_pending() const { return !pending_.empty() && !pasting_; }
  bool in_paste() const { return pasting_; }
  // The input paused: a lone Esc becomes Esc, Esc before "[" or "O" alone
  // becomes Alt with that character, a cut-off character is dropped. A CSI
  // sequence that has begun its parameters and a paste keep waiting.
  void input_went_quiet();

  // One event from the front of `bytes`, for callers without a stream.
  // `final`: nothing more will come, so an unfinished sequence is taken as
  // it stands. `used` is 0 when more bytes are needed.
  struct Step {
    std::optional<Event> event;
    std::size_t used = 0;
    bool paste_start = false;  // "\x1b[200~": what follows is pasted text
  };
  static Step parse_one(std::string_view bytes, bool final);

 private:
  void drain();
  std::string pending_;
  std::string paste_;
  bool pasting_ = false;
  std::deque<Event> events_;
};

}  // namespace terminal
