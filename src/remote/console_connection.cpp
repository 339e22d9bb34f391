// See console_connection.h. Beast lives in this one file: it is slow to
// compile.
//
// One I/O thread owns the TLS stream: it reads messages into the session's
// queue and performs the writes the session thread hands it, one at a time,
// because an OpenSSL stream must not be used from two threads at once.
#include "remote/console_connection.h"

#include "mcp/server_settings.h"
#include "remote/enroll.h"

#include <spdlog/spdlog.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <algorithm>
#include <future>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <thread>

namespace agent {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

struct Address {
  bool tls = false;
  std::string host, port, target;
};

// "wss://host:port/path" (or "ws://"); none for any other form.
std::optional<Address> parse_address(const std::string& url) {
  Address address;
  std::string_view rest = url;
  if (rest.starts_with("wss://")) {
    address.tls = true;
    rest.remove_prefix(6);
  } else if (rest.starts_with("ws://")) {
    rest.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  address.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (authority.empty()) return std::nullopt;
  std::string_view host = authority;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    authority.remove_prefix(close + 1);
    address.port = authority.starts_with(':') ? std::string(authority.substr(1)) : "";
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    address.port = std::string(authority.substr(colon + 1));
  }
  address.host = std::string(host);
  if (address.port.empty()) address.port = address.tls ? "443" : "80";
  return address;
}

class TlsSocket : public ConsoleSocket {
 public:
  TlsSocket(net::io_context& io, websocket::stream<ssl::stream<beast::tcp_stream>>& ws) : io_(io), ws_(ws) {}

  // One asynchronous write next to the pending read, as Beast allows; the
  // caller waits for it, so the text outlives the write.
  base::Status send_text(const std::string& text) override {
    std::promise<beast::error_code> done;
    auto result = done.get_future();
    net::post(io_, [&] {
      ws_.text(true);
      ws_.async_write(net::buffer(text), [&done](beast::error_code ec, std::size_t) { done.set_value(ec); });
    });
    beast::error_code ec = result.get();
    if (ec) return base::fail("{}", ec.message());
    return {};
  }
  // Beast answers pings itself while it reads.
  base::Status send_pong(const std::string&) override { return {}; }

 private:
  net::io_context& io_;
  websocket::stream<ssl::stream<beast::tcp_stream>>& ws_;
};

}  // namespace

std::chrono::seconds console_silence_limit() {
  const std::uint64_t seconds = mcp::unsigned_env_or("CV_REMOTE_IDLE_TIMEOUT_SECS", 0);
  if (seconds == 0) return kDefaultConsoleSilenceLimit;
  return std::chrono::seconds(std::min<std::uint64_t>(seconds, 86400));
}

bool run_session(const remote::EnrollmentMarker& marker, const std::shared_ptr<mcp::McpServerState>& state,
                 const std::shared_ptr<OutboundQueue>& queue, const ConsoleServices& services) {
  const std::string url = ws_url(marker.api_url);
  auto address = parse_address(url);
  if (!address || !address->tls) {
    spdlog::debug("[remote] connect failed: {}", address ? "the console must be reached over TLS" : "bad address " + url);
    return true;
  }
  const auto silence = console_silence_limit();

  net::io_context io;
  ssl::context tls(ssl::context::tls_client);
  tls.set_default_verify_paths();  // the system store; SSL_CERT_FILE and SSL_CERT_DIR apply
  tls.set_verify_mode(ssl::verify_peer);
  websocket::stream<ssl::stream<beast::tcp_stream>> ws(io, tls);
  // A console that takes the connection and then says nothing, in the TLS
  // handshake, the upgrade or later, would hold this session for ever:
  // connecting and the handshakes must end within the silence limit, and an
  // open connection is pinged after half of it without a word and closed
  // when the other half passes without one.
  websocket::stream_base::timeout limits;
  limits.handshake_timeout = silence;
  limits.idle_timeout = silence;
  limits.keep_alive_pings = true;
  ws.set_option(limits);
  beast::error_code setup_error;
  std::string setup_step;
  tcp::resolver resolver(io);
  // Both timers off: a pending one is work that keeps the I/O loop running
  // (and the session's end waiting) until it fires.
  auto stop_timers = [&] {
    ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(),
                                                   false});
    beast::get_lowest_layer(ws).expires_never();
  };
  auto failed = [&](beast::error_code ec, const char* step) {
    if (!ec) return false;
    setup_error = ec;
    setup_step = step;
    stop_timers();
    return true;
  };
  // Asynchronous, on this thread, so that each step has its deadline.
  resolver.async_resolve(address->host, address->port, [&](beast::error_code ec, tcp::resolver::results_type found) {
    if (failed(ec, "resolve")) return;
    beast::get_lowest_layer(ws).expires_after(silence);
    beast::get_lowest_layer(ws).async_connect(found, [&](beast::error_code ec, const tcp::endpoint&) {
      if (failed(ec, "connect")) return;
      if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), address->host.c_str())) {
        failed(beast::error_code(static_cast<int>(::ERR_get_error()), net::error::get_ssl_category()), "TLS");
        return;
      }
      ws.next_layer().set_verify_callback(ssl::host_name_verification(address->host));
      beast::get_lowest_layer(ws).expires_after(silence);
      ws.next_layer().async_handshake(ssl::stream_base::client, [&](beast::error_code ec) {
        if (failed(ec, "TLS handshake")) return;
        // The websocket keeps its own time from here on.
        beast::get_lowest_layer(ws).expires_never();
        ws.async_handshake(address->host + ":" + address->port, address->target, [&](beast::error_code ec) {
          if (failed(ec, "websocket handshake")) return;
          // The closing handshake keeps no timer: a session that ends on a
          // broken frame drops the connection at once (run_session's end),
          // not after a wait for the console's reply.
          websocket::stream_base::timeout open = limits;
          open.handshake_timeout = websocket::stream_base::none();
          ws.set_option(open);
        });
      });
    });
  });
  io.run();
  io.restart();
  if (setup_error) {
    spdlog::debug("[remote] connect failed: {}: {}", setup_step,
                  setup_error == beast::error::timeout
                      ? fmt::format("the console said nothing for {} s", silence.count())
                      : setup_error.message());
    return true;
  }

  // Reads run on the I/O thread; each message goes into the session's
  // queue, the stream's end or error last.
  beast::flat_buffer buffer;
  std::function<void()> read_next = [&] {
    ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
      // A close frame once read is the console's word, even when the
      // connection then breaks before the closing handshake is done (a
      // console that drops the socket right after its close frame).
      if (ec == websocket::error::closed || (ec && ws.reason().code != websocket::close_code::none)) {
        auto reason = ws.reason();
        std::optional<std::uint16_t> code;
        if (reason.code != websocket::close_code::none) code = static_cast<std::uint16_t>(reason.code);
        queue->deliver({ConsoleMessage::Kind::Close, "", code});
        return;
      }
      if (ec == net::error::eof || ec == ssl::error::stream_truncated) {
        queue->deliver({ConsoleMessage::Kind::End, "", std::nullopt});
        return;
      }
      if (ec == beast::error::timeout) {
        queue->deliver({ConsoleMessage::Kind::ReadError,
                        fmt::format("the console said nothing for {} s, not even to a ping", silence.count()),
                        std::nullopt});
        return;
      }
      if (ec) {
        queue->deliver({ConsoleMessage::Kind::ReadError, ec.message(), std::nullopt});
        return;
      }
      ConsoleMessage message{ws.got_text() ? ConsoleMessage::Kind::Text : ConsoleMessage::Kind::Binary,
                             beast::buffers_to_string(buffer.data()), std::nullopt};
      buffer.consume(buffer.size());
      queue->deliver(std::move(message));
      read_next();
    });
  };
  auto guard = net::make_work_guard(io);
  std::thread io_thread([&] { io.run(); });

  TlsSocket socket(io, ws);
  SessionContext context{marker, state, queue, services};
  bool reconnect = true;
  if (greet(socket, context)) {
    net::post(io, read_next);
    reconnect = serve(socket, context);
  }
  // Dropped without a closing handshake of our own.
  net::post(io, [&] {
    stop_timers();
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).socket().close(ignored);
  });
  // The aborted read completes, then the I/O thread runs out of work.
  guard.reset();
  io_thread.join();
  return reconnect;
}

}  // namespace agent
