// Relays a client's standard input and output to the daemon's socket, byte
// for byte; the protocol is only watched, to know which requests wait for
// an answer. When the daemon ends the session while the client is still
// connected, each of those gets an error reply, then the client gets one
// notice line (unless a supervisor resumes the session, see ProxyOptions);
// a daemon that hangs up before answering anything can instead hand the
// client's bytes back, so that a new daemon gets them (see ProxyOptions).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"

namespace workspace {

class InFlightRequests;

// Once the server is gone, what the client had already sent and the relay
// had not read yet: those requests wait for an answer as well. Only what
// is there now is read, never waited for.
void take_input_already_sent(int in_fd, InFlightRequests& in_flight);

// The notice line (with its line feed) sent when the daemon hangs up first.
std::string session_ended_notice();
// The message of the error reply each request in flight gets then.
std::string daemon_gone_reply_text();
// The message of the error reply a request gets when the daemon has sent
// nothing for `bound` while it waited.
std::string daemon_hung_reply_text(std::chrono::milliseconds bound);

struct ProxyOptions {
  int in_fd = 0;
  int out_fd = 1;
  // When readable (a signalfd of the stop signals, say), the relay ends at
  // once: the connection is closed, so the daemon ends that session, and
  // the client reads the end of its stream.
  int stop_fd = -1;
  // Bytes the client sent to a daemon that hung up unanswered: they go to
  // this daemon first, before the rest of standard input.
  std::string replay;
  // A daemon that hangs up before its first byte while the client's bytes
  // wait unanswered (one that was ending as the client connected) is not
  // the end of the session: no notice is written and the bytes come back,
  // for the caller to send to a daemon that answers.
  bool hand_back_unanswered = false;
  // A daemon that has sent nothing for this long while a request has
  // waited as long is taken as hung (stopped, or stuck): that request gets
  // an error reply, and the daemon's late answer to it is dropped. None
  // waits for as long as it takes.
  std::optional<std::chrono::milliseconds> hang_bound;
  // This relay runs under a restart supervisor, which starts the server
  // again when it ends and keeps the client's session: a daemon that hangs
  // up is then no end of the session. Nothing is written for it here (no
  // notice telling the client to reconnect, no replies): the supervisor
  // answers what waits and tells the client that tools resume.
  bool session_resumes = false;
};

struct ProxyEnd {
  // Set only with `hand_back_unanswered`: every byte the client sent.
  std::optional<std::string> unanswered;
  // The daemon ended the session while the client was still connected
  // (it exited or was killed), and how many requests it left unanswered.
  bool daemon_hung_up = false;
  std::size_t requests_in_flight = 0;
  // Requests answered with an error because the daemon hung.
  std::size_t requests_timed_out = 0;
};

// Fails only when the connection cannot be made.
base::Result<ProxyEnd> proxy_stdio_session(const std::filesystem::path& socket, const ProxyOptions& options);

base::Status proxy_stdio_to_daemon(const std::filesystem::path& socket, int in_fd = 0, int out_fd = 1,
                                   int stop_fd = -1);

}  // namespace workspace
