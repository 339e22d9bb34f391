// A console service for tests: a Boost.Beast TLS websocket server on
// 127.0.0.1 serving one connection. It records every text message, reads
// the greeting (hello, and the profile push when one is expected), then for
// each scripted frame writes it and reads the replies it should draw, and
// closes with the given code when the script is spent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "remote/test_ca.h"

namespace remote_testing {

struct ConsoleStep {
  std::string frame;
  std::size_t replies = 1;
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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace remote_testing
