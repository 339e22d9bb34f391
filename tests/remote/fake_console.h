// A console service for tests: a Boost.Beast TLS websocket server on
// 127.0.0.1 serving one connection. It records every text message, reads
// the greeting (hello, and the profile push when one is expected), then for
// each scripted frame writes it and reads the replies it should draw, and
// closes with the given code when the script is spent.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "remote/test_ca.h"

namespace remote_testing {

struct ConsoleStep {
  std::string frame;
  std::size_t replies = 1;
  // `frame` written as raw bytes over TLS, not as one websocket message (a
  // frame cut short, a broken header); then the connection is reset (the
  // console that breaks off mid-message), or the console waits for the
  // agent to leave (the console that sent a frame no peer may send).
  enum class Raw { No, ThenReset, ThenWait } raw = Raw::No;
  // Before the frame, the console says nothing for this long but answers
  // the agent's pings (a live console with nothing to ask).
  std::chrono::milliseconds quiet{0};
};

class FakeConsole {
 public:
  // `drop_after_close`: the connection is reset right after the close
  // frame instead of waiting for the closing handshake.
  FakeConsole(const IssuedCert& cert, std::vector<ConsoleStep> script, std::uint16_t close_code,
              std::size_t greeting = 1, bool drop_after_close = false);
  FakeConsole(const IssuedCert& cert, const std::vector<std::string>& frames, std::uint16_t close_code);
  // Waits for the connection to end: the script done, the peer gone, or
  // no peer at all (a refused handshake).
  ~FakeConsole();
  FakeConsole(const FakeConsole&) = delete;
  FakeConsole& operator=(const FakeConsole&) = delete;

  unsigned short port() const;
  std::vector<std::string> received() const;
  // True once the fake has closed (or given up on) its connection.
  bool finished() const;
  // True when a `Raw::ThenWait` step waited 10 s without the agent leaving.
  bool gave_up() const;
  // The pings answered during quiet steps.
  std::size_t pings_answered() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace remote_testing
