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
// Thread-safe: the relay's two directions feed one account.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace workspace {

class InFlightRequests {
 public:
  // Bytes the client sent, in order.
  void client_bytes(std::string_view bytes);
  // Bytes the daemon sent, in order.
  void daemon_bytes(std::string_view bytes);

  std::size_t count() const;
  // True when the daemon's last line ended without its line feed (it died
  // while writing it): whatever follows must start on a line of its own.
  bool daemon_line_open() const;
  // One error reply line (with its line feed) for each request in flight,
  // each carrying the id exactly as the client wrote it.
  std::string error_replies(std::string_view message) const;

 private:
  void take_client_line(std::string_view line);
  void take_daemon_line(std::string_view line);
  void answered(const std::string& key);

  // The requests under one id, each as the client wrote its id (a client
  // may reuse an id while it waits).
  struct Waiting {
    std::vector<std::string> as_written;
  };

  mutable std::mutex mutex_;
  std::string client_line_;
  std::string daemon_line_;
  bool client_line_overlong_ = false;
  bool daemon_line_overlong_ = false;
  bool daemon_line_open_ = false;
  // By the id re-encoded, one form whichever side wrote it.
  std::map<std::string, Waiting> waiting_;
};

}  // namespace workspace
