// See fake_console.h. The only test file that compiles Beast.
#include "remote/fake_console.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace remote_testing {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

struct FakeConsole::Impl {
  Impl(const IssuedCert& cert) : tls(ssl::context::tls_server), acceptor(io, {net::ip::make_address("127.0.0.1"), 0}) {
    tls.use_certificate_chain_file(cert.cert_pem.string());
    tls.use_private_key_file(cert.key_pem.string(), ssl::context::pem);
  }

  void serve(const std::vector<ConsoleStep>& script, std::uint16_t close_code, std::size_t greeting,
             bool drop_after_close) {
    try {
      websocket::stream<ssl::stream<tcp::socket>> ws(acceptor.accept(), tls);
      connection_fd = beast::get_lowest_layer(ws).native_handle();
      ws.next_layer().handshake(ssl::stream_base::server);
      ws.accept();
      beast::flat_buffer buffer;
      auto read_one = [&] {
        buffer.consume(buffer.size());
        ws.read(buffer);
        record(beast::buffers_to_string(buffer.data()));
      };
      for (std::size_t i = 0; i < greeting; ++i) read_one();
      auto reset = [&] {
        ::linger hard{1, 0};
        ::setsockopt(connection_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        beast::error_code ignored;
        beast::get_lowest_layer(ws).close(ignored);
        done = true;
      };
      for (const auto& step : script) {
        if (step.quiet.count() > 0) answer_pings_for(ws.next_layer(), step.quiet);
        if (step.raw != ConsoleStep::Raw::No) {
          net::write(ws.next_layer(), net::buffer(step.frame));
          if (step.raw == ConsoleStep::Raw::ThenWait) {
            // Until the agent hangs up; an agent that took the frame for a
            // good one would wait for ever, so 10 s without a byte ends it.
            char sink[256];
            beast::error_code ec;
            while (!ec) {
              ::pollfd readable{connection_fd, POLLIN, 0};
              if (::poll(&readable, 1, 10000) == 0) {
                waited_out = true;
                break;
              }
              ws.next_layer().read_some(net::buffer(sink), ec);
            }
          }
          return reset();
        }
        ws.text(true);
        ws.write(net::buffer(step.frame));
        for (std::size_t i = 0; i < step.replies; ++i) read_one();
      }
      if (drop_after_close) {
        // The close frame written by hand, the peer's reply taken, and then
        // a reset in place of the TLS shutdown that ends a closing handshake.
        const unsigned char frame[] = {0x88, 0x02, static_cast<unsigned char>(close_code >> 8),
                                       static_cast<unsigned char>(close_code & 0xff)};
        net::write(ws.next_layer(), net::buffer(frame, sizeof frame));
        char reply[64];
        beast::error_code ignored;
        ws.next_layer().read_some(net::buffer(reply), ignored);
        return reset();
      }
      ws.close(websocket::close_reason(close_code));
      buffer.consume(buffer.size());
      beast::error_code ec;
      ws.read(buffer, ec);  // until the close completes
    } catch (const std::exception&) {
      // A refused handshake or a vanished peer ends the fake; the test
      // checks what arrived.
    }
    done = true;
  }
  // Reads the agent's frames by hand for `span` and answers each ping with
  // a pong of the same payload; the agent sends nothing else unasked.
  void answer_pings_for(ssl::stream<tcp::socket>& tls_stream, std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      ::pollfd readable{connection_fd, POLLIN, 0};
      if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
      unsigned char head[2];
      net::read(tls_stream, net::buffer(head));
      std::size_t length = head[1] & 0x7f;  // control frames are short
      unsigned char mask[4];
      net::read(tls_stream, net::buffer(mask));
      std::string payload(length, '\0');
      net::read(tls_stream, net::buffer(payload));
      for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
      if ((head[0] & 0x0f) != 0x9) continue;
      std::string pong{static_cast<char>(0x8a), static_cast<char>(length)};
      net::write(tls_stream, net::buffer(pong + payload));
      ++pings;
    }
  }
  void record(std::string text) {
    std::lock_guard lock(mutex);
    received.push_back(std::move(text));
  }

  net::io_context io;
  ssl::context tls;
  tcp::acceptor acceptor;
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<std::string> received;
  std::atomic<bool> done{false};
  std::atomic<bool> waited_out{false};
  std::atomic<std::size_t> pings{0};
  std::atomic<int> connection_fd{-1};
};

FakeConsole::FakeConsole(const IssuedCert& cert, std::vector<ConsoleStep> script, std::uint16_t close_code,
                         std::size_t greeting, bool drop_after_close)
    : impl_(std::make_unique<Impl>(cert)) {
  impl_->thread = std::thread([impl = impl_.get(), script = std::move(script), close_code, greeting, drop_after_close] {
    impl->serve(script, close_code, greeting, drop_after_close);
  });
}

namespace {
std::vector<ConsoleStep> one_reply_each(const std::vector<std::string>& frames) {
  std::vector<ConsoleStep> steps;
  for (const auto& frame : frames) steps.push_back({frame, 1});
  return steps;
}
}  // namespace

FakeConsole::FakeConsole(const IssuedCert& cert, const std::vector<std::string>& frames, std::uint16_t close_code)
    : FakeConsole(cert, one_reply_each(frames), close_code) {}

FakeConsole::~FakeConsole() {
  // A peer that never comes or never answers must not hang the test:
  // after a grace period both sockets are shut, which wakes the fake.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!impl_->done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!impl_->done) {
    ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
    if (int fd = impl_->connection_fd; fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->thread.join();
}

unsigned short FakeConsole::port() const { return impl_->acceptor.local_endpoint().port(); }

std::vector<std::string> FakeConsole::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

bool FakeConsole::finished() const { return impl_->done; }

bool FakeConsole::gave_up() const { return impl_->waited_out; }

std::size_t FakeConsole::pings_answered() const { return impl_->pings; }

}  // namespace remote_testing
