// The relay between a client's standard streams and the daemon's socket,
// against a fake daemon on a socket of the test's own.
#include "workspace/stdio_proxy.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "support/temp_dir.h"
#include "workspace/daemon_files.h"

namespace {

using namespace std::chrono_literals;

std::string read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  return text;
}

// A daemon dying takes its socket's reading end first, so the relay's write
// of the client's request fails before its read sees the hang-up. The
// client is still connected all the same: its request gets the error reply
// and the notice follows, as when the daemon dies between two requests.
TEST(StdioProxy, AWriteTheDyingDaemonRefusesStillEndsWithTheRepliesAndTheNotice) {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous{};
  ::sigaction(SIGPIPE, &ignore, &previous);  // as `cvn` itself runs

  testing_support::TempDir dir;
  const auto socket = dir.path() / "d.sock";
  auto listener = workspace::daemon::bind_unix_listener(socket);
  ASSERT_TRUE(listener) << listener.error().message();
  int input[2], output[2], stop[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  ASSERT_EQ(::pipe(stop), 0);

  std::thread fake_daemon([&] {
    const int connection = ::accept(*listener, nullptr, nullptr);
    ::shutdown(connection, SHUT_RD);  // takes no more bytes
    const std::string request = R"({"jsonrpc":"2.0","id":7,"method":"ping"})" "\n";
    (void)!::write(input[1], request.data(), request.size());
    // Time for the relay to take the request and fail its write; the sound
    // relay answers the same whether or not it did.
    std::this_thread::sleep_for(300ms);
    ::close(connection);
  });
  auto ended = workspace::proxy_stdio_session(socket, {.in_fd = input[0], .out_fd = output[1], .stop_fd = stop[0]});
  fake_daemon.join();
  ::close(output[1]);
  const std::string written = read_to_end(output[0]);
  ::sigaction(SIGPIPE, &previous, nullptr);
  for (int fd : {input[0], input[1], output[0], stop[0], stop[1], *listener}) ::close(fd);

  ASSERT_TRUE(ended) << ended.error().message();
  EXPECT_TRUE(ended->daemon_hung_up);
  EXPECT_EQ(ended->requests_in_flight, 1u);
  EXPECT_EQ(written, R"({"jsonrpc":"2.0","id":7,"error":{"code":-32603,"message":")" +
                         workspace::daemon_gone_reply_text() + "\"}}\n" + workspace::session_ended_notice());
}

}  // namespace
