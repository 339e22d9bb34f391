// The requests a relayed client is still waiting for. The relay passes
// bytes unchanged and never answers for the daemon; this account only
// watches both directions line by line, so that when the daemon dies
// mid-session (killed, crashed) every request it took and never answered
// still gets an answer: an error reply with its own id, rather than a
// client left waiting forever for a response that cannot come.
//
// Requests are messages with a `method` and a non-null `id` (one line, or
// the elements of a batch); answers are messages with an `id` and no
// `method`. A cancelled request is dropped, as the server drops its answer.
// Values are only scanned, never built: a hostile line costs no memory
// beyond its own bytes and no stack however deep it nests.
// A daemon that hangs (stopped, or stuck) neither answers nor hangs up:
// a request that waits past a bound is answered here as well, and the
// daemon's late answer to it, should it come, is dropped, so the client
// never gets two answers under one id.
// Thread-safe: the relay's two directions feed one account.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workspace {

class InFlightRequests {
 public:
  using Clock = std::chrono::steady_clock;

  // Bytes the client sent, in order, arriving at `now`.
  void client_bytes(std::string_view bytes, Clock::time_point now);
  // The same, arriving now.
  void client_bytes(std::string_view bytes);
  // Bytes the daemon sent, in order.
  void daemon_bytes(std::string_view bytes);
  // The same, returning what goes on to the client: every byte unchanged,
  // but for the lines that answer a request already answered by
  // `overdue_replies`. While such an answer is awaited, a line is held
  // until its line feed, to know whether it is one.
  std::string relay_daemon_bytes(std::string_view bytes);
  // One error reply line for each request that has waited `bound` or
  // longer at `now`; each then counts as answered, and the daemon's own
  // answer to it will be dropped. Starts on a line of its own when the
  // daemon's last line is open; the rest of that line is dropped then.
  std::string overdue_replies(Clock::time_point now, std::chrono::milliseconds bound, std::string_view message);
  // When the oldest request in flight arrived; none when nothing waits.
  std::optional<Clock::time_point> oldest_arrival() const;

  std::size_t count() const;
  // True when the daemon's last line ended without its line feed (it died
  // while writing it): whatever follows must start on a line of its own.
  bool daemon_line_open() const;
  // One error reply line (with its line feed) for each request in flight,
  // each carrying the id exactly as the client wrote it.
  std::string error_replies(std::string_view message) const;

 private:
  void take_client_line(std::string_view line);
  // False when the line answers only requests answered here already.
  bool take_daemon_line(std::string_view line);
  void answered(const std::string& key);

  // The requests under one id, each as the client wrote its id (a client
  // may reuse an id while it waits) and when it arrived.
  struct Waiting {
    std::vector<std::string> as_written;
    std::vector<Clock::time_point> since;
  };

  mutable std::mutex mutex_;
  std::string client_line_;
  std::string daemon_line_;
  bool client_line_overlong_ = false;
  bool daemon_line_overlong_ = false;
  bool daemon_line_open_ = false;
  // By the id re-encoded, one form whichever side wrote it.
  std::map<std::string, Waiting> waiting_;
  // Requests answered here for a hung daemon, by key: how many answers
  // under that key are still to be dropped.
  std::map<std::string, std::size_t> abandoned_;
  // The daemon's line that was open when its requests were answered here.
  bool drop_rest_of_line_ = false;
  // A held line grew past any answer's length: its rest goes on as is.
  bool pass_rest_of_line_ = false;
  // The daemon's line held while it may be a late answer.
  std::string held_line_;
  Clock::time_point client_now_{};
};

}  // namespace workspace
