// What the restart supervisor keeps of one client's conversation with the
// servers it starts one after another. The client's bytes and each child's
// bytes pass through unchanged; the conversation is only watched, so that
// a child that dies leaves no request unanswered (each one it had gets an
// error reply with its own id) and the child started after it begins the
// session where the client left it: it gets the client's `initialize` (and
// `notifications/initialized`) again, under an id of the relay's own whose
// answer the client never sees, then the client's unfinished line.
// No I/O here: the supervisor reads and writes, this decides what goes on.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "workspace/in_flight_requests.h"

namespace workspace {

class SupervisedRelay {
 public:
  SupervisedRelay();

  // Bytes the client sent, in order; they wait in `for_child`.
  void client_bytes(std::string_view bytes);
  // The bytes waiting to be written to the running child, and how many of
  // them a write took.
  std::string_view for_child() const { return std::string_view(for_child_).substr(written_); }
  void child_took(std::size_t count);

  // Bytes the running child wrote, in order; returns what goes on to the
  // client: all of them, but for the answer to a replayed `initialize`.
  std::string child_bytes(std::string_view bytes);

  // The running child is gone. Returns the bytes that close its part for
  // the client: a line end when it left a line half written, then one
  // error reply carrying `message` for each request it had not answered.
  // What waited to be written to it is dropped, but for the client's
  // unfinished line, which the next child gets.
  std::string child_ended(std::string_view message);
  // A new child starts: what it gets first is put before anything else.
  void child_started();

  // The requests of the running child not answered yet.
  std::size_t in_flight() const { return account_->count(); }
  // The account itself, to take in what the client sent that was not
  // read yet when no child will serve it.
  InFlightRequests& account() { return *account_; }

  // The id the relay gives a replayed `initialize`.
  static constexpr std::string_view kReplayId = "cvn-supervisor-reinitialize";

 private:
  void take_session_start_line(std::string_view line);
  bool is_replay_answer(std::string_view line) const;

  std::unique_ptr<InFlightRequests> account_;
  std::string for_child_;
  std::size_t written_ = 0;
  // The client's bytes since its last line feed.
  std::string client_partial_;
  bool client_partial_overlong_ = false;
  // The session's start as the client sent it, to replay, and the scan
  // for it (only over the first lines).
  std::optional<std::string> initialize_line_;
  std::optional<std::string> initialized_line_;
  std::size_t lines_scanned_ = 0;
  // While the answer to a replayed `initialize` is awaited, the child's
  // lines are held until their line feed, to know which one it is.
  bool awaiting_replay_answer_ = false;
  std::string held_line_;
  // A held line grew past any such answer: its rest goes on as it comes.
  bool pass_rest_of_line_ = false;
  // The last byte the client got from a child was not a line feed.
  bool client_line_open_ = false;
};

}  // namespace workspace
