// The session over a real TLS websocket: a Beast console on 127.0.0.1 with
// a per-run test CA trusted through SSL_CERT_FILE. Only a console whose
// certificate chains to a trusted root and names the host gets a hello.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <mutex>
#include <thread>

#include "backend/scoped_env.h"
#include "remote/console_connection.h"
#include "remote/test_ca.h"
#include "support/temp_dir.h"

namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

// Serves one connection: records every text message, answers each one with
// the next scripted frame, and closes with `close_code` when the script is
// spent.
class FakeConsole {
 public:
  FakeConsole(const remote_testing::IssuedCert& cert, std::vector<std::string> script, std::uint16_t close_code)
      : tls_(ssl::context::tls_server), acceptor_(io_, {net::ip::make_address("127.0.0.1"), 0}) {
    tls_.use_certificate_chain_file(cert.cert_pem.string());
    tls_.use_private_key_file(cert.key_pem.string(), ssl::context::pem);
    thread_ = std::thread([this, script = std::move(script), close_code] { serve(script, close_code); });
  }
  ~FakeConsole() { thread_.join(); }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void serve(const std::vector<std::string>& script, std::uint16_t close_code) {
    try {
      websocket::stream<ssl::stream<tcp::socket>> ws(acceptor_.accept(), tls_);
      ws.next_layer().handshake(ssl::stream_base::server);
      ws.accept();
      beast::flat_buffer buffer;
      ws.read(buffer);  // hello
      record(beast::buffers_to_string(buffer.data()));
      for (const auto& frame : script) {
        buffer.consume(buffer.size());
        ws.text(true);
        ws.write(net::buffer(frame));
        ws.read(buffer);
        record(beast::buffers_to_string(buffer.data()));
      }
      ws.close(websocket::close_reason(close_code));
      buffer.consume(buffer.size());
      beast::error_code ec;
      ws.read(buffer, ec);  // until the close completes
    } catch (const std::exception&) {
      // A refused handshake ends the fake; the test checks what arrived.
    }
  }
  void record(std::string text) {
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(text));
  }

  net::io_context io_;
  ssl::context tls_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> received_;
};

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

TEST_F(Connection, OtherCloseCodesAskForAReconnect) {
  FakeConsole console(trusted_.issue("localhost"), {}, 1000);
  EXPECT_TRUE(session(console.port()));
  EXPECT_EQ(console.received().size(), 1u);
}

TEST_F(Connection, AnUntrustedOrMisnamedCertificateGetsNoHello) {
  {
    FakeConsole console(stranger_.issue("localhost"), {}, 1000);
    EXPECT_TRUE(session(console.port()));
    EXPECT_TRUE(console.received().empty());
  }
  FakeConsole console(trusted_.issue("console.example"), {}, 1000);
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
