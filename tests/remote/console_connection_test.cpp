// The session over a real TLS websocket: a Beast console on 127.0.0.1 with
// a per-run test CA trusted through SSL_CERT_FILE. Only a console whose
// certificate chains to a trusted root and names the host gets a hello.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <thread>

#include "backend/scoped_env.h"
#include "base/atomic_file.h"
#include "remote/console_connection.h"
#include "remote/fake_console.h"
#include "remote/test_ca.h"
#include "support/temp_dir.h"

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using remote_testing::FakeConsole;

class Connection : public ::testing::Test {
 protected:
  Connection()
      : trusted_(dir_.path(), "trusted"),
        stranger_(dir_.path(), "stranger"),
        cert_file_("SSL_CERT_FILE", trusted_.ca_pem().string()),
        read_only_("CV_REMOTE_READONLY", std::nullopt) {
    state_->root = dir_.path();
  }
  bool session(unsigned short port) {
    remote::EnrollmentMarker marker{"t", "ann@box", "https://localhost:" + std::to_string(port), false};
    return agent::run_session(marker, state_, std::make_shared<agent::OutboundQueue>(), {});
  }

  testing_support::TempDir dir_;
  remote_testing::TestCa trusted_, stranger_;
  backend_testing::ScopedEnv cert_file_, read_only_;
  std::shared_ptr<mcp::McpServerState> state_ = std::make_shared<mcp::McpServerState>();
};

TEST_F(Connection, ATrustedConsoleIsGreetedServedAndCanRefuseTheMachine) {
  FakeConsole console(trusted_.issue("localhost"), {R"({"type":"notes_get","id":"n1"})"}, 4401);
  EXPECT_FALSE(session(console.port()));
  auto received = console.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(received[0].starts_with(R"({"type":"hello","device_fp":"ann@box","project_key":")")) << received[0];
  EXPECT_EQ(received[1], R"({"id":"n1","type":"notes_ack"})");
}

// Consoles that reset the connection right after the close frame still
// refuse the machine with 4401; other codes still ask for a reconnect.
TEST_F(Connection, ACloseCodeCountsWhenTheConsoleDropsTheConnectionRightAfterIt) {
  for (const auto& [code, reconnect] : std::vector<std::pair<std::uint16_t, bool>>{{4401, false}, {1000, true}}) {
    FakeConsole console(trusted_.issue("localhost"), {{R"({"type":"notes_get","id":"n1"})", 1}}, code, 1, true);
    EXPECT_EQ(session(console.port()), reconnect) << code;
    EXPECT_EQ(console.received().size(), 2u) << code;
  }
}

TEST_F(Connection, AnAcceptedProfileIsPushedOnTheNextConnection) {
  {
    FakeConsole console(trusted_.issue("localhost"),
                        {R"({"type":"profile_set","id":"p1","stack":[{"type":"team","config":{"a":1}}]})"}, 1000);
    EXPECT_TRUE(session(console.port()));
    auto received = console.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], R"({"id":"p1","ok":true,"type":"profile_ack"})");
  }
  EXPECT_EQ(base::read_file(dir_.path() / ".cvn/profile.json").value_or(""),
            "[\n  {\n    \"config\": {\n      \"a\": 1\n    },\n    \"type\": \"team\"\n  }\n]");
  FakeConsole console(trusted_.issue("localhost"), std::vector<remote_testing::ConsoleStep>{}, 1000, 2);
  EXPECT_TRUE(session(console.port()));
  auto received = console.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(received[0].starts_with(R"({"type":"hello",)"));
  EXPECT_EQ(received[1], R"({"stack":[{"config":{"a":1},"type":"team"}],"type":"profile_push"})");
}

// A console that breaks off inside a message, sends a frame no websocket
// peer may send, or announces a message too large to take ends the session
// with a reconnect: nothing of it is served, the frames before it were
// answered, and a broken frame is noticed without the console hanging up.
TEST_F(Connection, AConsoleThatBreaksOffMidMessageOrSendsBrokenFramesIsReconnectedTo) {
  using Raw = remote_testing::ConsoleStep::Raw;
  const std::string notes = R"({"type":"notes_get","id":"n1"})";
  const struct {
    const char* what;
    std::string bytes;
    Raw then;
  } cases[] = {
      {"a text frame of 200 bytes cut after 5", std::string("\x81\x7e\x00\xc8{\"typ", 9), Raw::ThenReset},
      {"a header cut short", std::string("\x81\x7f\x00\x00", 4), Raw::ThenReset},
      {"a message announced as 2^62 bytes", std::string("\x81\x7f\x40\x00\x00\x00\x00\x00\x00\x00{}", 12),
       Raw::ThenWait},
      {"a masked frame from the console", std::string("\x81\x82\x01\x02\x03\x04zz", 8), Raw::ThenWait},
      {"reserved bits set", std::string("\xf1\x02{}", 4), Raw::ThenWait},
      {"a text frame that is not UTF-8", std::string("\x81\x02\xff\xfe", 4), Raw::ThenWait},
      {"an unknown opcode", std::string("\x83\x02{}", 4), Raw::ThenWait},
  };
  for (const auto& c : cases) {
    FakeConsole console(trusted_.issue("localhost"),
                        std::vector<remote_testing::ConsoleStep>{{notes, 1}, {c.bytes, 0, c.then}}, 1000);
    EXPECT_TRUE(session(console.port())) << c.what;
    EXPECT_FALSE(console.gave_up()) << c.what;
    auto received = console.received();
    ASSERT_EQ(received.size(), 2u) << c.what;
    EXPECT_EQ(received[1], R"({"id":"n1","type":"notes_ack"})") << c.what;
  }
}

// A console that goes silent (in the TLS handshake, or once served, not
// even answering pings) no longer holds the session: it ends within the
// silence limit and asks for a reconnect. A quiet console that answers
// pings keeps its session across several limits.
TEST_F(Connection, ASilentConsoleIsLeftAndAQuietLiveOneIsKept) {
  backend_testing::ScopedEnv limit("CV_REMOTE_IDLE_TIMEOUT_SECS", "1");
  using Clock = std::chrono::steady_clock;
  {
    net::io_context io;
    tcp::acceptor acceptor(io, {net::ip::make_address("127.0.0.1"), 0});
    const unsigned short port = acceptor.local_endpoint().port();
    std::thread mute([&] {
      // Takes the connection and says nothing until the agent leaves.
      tcp::socket socket = acceptor.accept();
      char sink[512];
      boost::system::error_code ec;
      while (!ec) socket.read_some(net::buffer(sink), ec);
    });
    const auto start = Clock::now();
    EXPECT_TRUE(session(port));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    mute.join();
  }
  {
    using Raw = remote_testing::ConsoleStep::Raw;
    FakeConsole console(trusted_.issue("localhost"),
                        std::vector<remote_testing::ConsoleStep>{{R"({"type":"notes_get","id":"n1"})", 1},
                                                                 {"", 0, Raw::ThenWait}},
                        1000);
    EXPECT_TRUE(session(console.port()));
    EXPECT_FALSE(console.gave_up());
    EXPECT_EQ(console.received().size(), 2u);
  }
  FakeConsole console(trusted_.issue("localhost"),
                      std::vector<remote_testing::ConsoleStep>{
                          {R"({"type":"notes_get","id":"late"})", 1, remote_testing::ConsoleStep::Raw::No,
                           std::chrono::milliseconds(3500)}},
                      1000);
  EXPECT_TRUE(session(console.port()));
  auto received = console.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1], R"({"id":"late","type":"notes_ack"})");
  EXPECT_GE(console.pings_answered(), 2u);
}

TEST_F(Connection, OtherCloseCodesAskForAReconnect) {
  FakeConsole console(trusted_.issue("localhost"), std::vector<std::string>{}, 1000);
  EXPECT_TRUE(session(console.port()));
  EXPECT_EQ(console.received().size(), 1u);
}

TEST_F(Connection, AnUntrustedOrMisnamedCertificateGetsNoHello) {
  {
    FakeConsole console(stranger_.issue("localhost"), std::vector<std::string>{}, 1000);
    EXPECT_TRUE(session(console.port()));
    EXPECT_TRUE(console.received().empty());
  }
  FakeConsole console(trusted_.issue("console.example"), std::vector<std::string>{}, 1000);
  EXPECT_TRUE(session(console.port()));
  EXPECT_TRUE(console.received().empty());
}

TEST_F(Connection, NothingListeningIsAConnectFailureAndAReconnect) {
  unsigned short port = 0;
  {
    net::io_context io;
    tcp::acceptor acceptor(io, {net::ip::make_address("127.0.0.1"), 0});
    port = acceptor.local_endpoint().port();
  }
  EXPECT_TRUE(session(port));
}

}  // namespace
