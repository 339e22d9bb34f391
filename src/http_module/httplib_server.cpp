// The HTTP server module: base::http's server interface over cpp-httplib.
// Built as a shared module that links only cpp-httplib and the C++ runtime;
// the program opens it when a command first serves (base/http_module.cpp),
// so no other command pays for loading the library. Nothing of the program
// is called from here but the handlers it registered.
#include <sys/socket.h>
#include <zlib.h>

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <httplib.h>

#include "base/http_serving.h"
#include "http_module/guarded_server.h"

namespace {

using base::http::BodyReading;
using base::http::BodyState;
using base::http::Filter;
using base::http::ModuleServer;
using base::http::ModuleTable;
using base::http::Outcome;
using base::http::Route;

base::http::Request to_request(const httplib::Request& from) {
  base::http::Request to;
  to.method = from.method;
  to.path = from.path;
  to.headers.assign(from.headers.begin(), from.headers.end());
  to.params.assign(from.params.begin(), from.params.end());
  to.body = from.body;
  for (const auto& match : from.matches) to.matches.push_back(match.str());
  return to;
}

// A response as the framework holds it so far (an error handler sees what
// the route or the framework answered).
base::http::Response to_response(const httplib::Response& from) {
  base::http::Response to;
  to.status = from.status;
  for (const auto& [name, value] : from.headers) {
    if (base::http::same_name(name, "Content-Type"))
      to.content_type = value;
    else
      to.headers.emplace_back(name, value);
  }
  to.body = from.body;
  return to;
}

// A successful answer's body goes out through a content provider of known
// length, which the library sends as it is: its own compression (brotli
// at the slowest setting, 148 s for a 54 MB graph) never runs. Error
// answers keep a plain body, which the error handler can read and replace.
void apply(base::http::Response from, httplib::Response& to) {
  to.status = from.status;
  to.headers.clear();
  for (const auto& [name, value] : from.headers) to.headers.emplace(name, value);
  std::shared_ptr<const std::string> body = std::move(from.shared_body);
  if (!body && !from.body.empty() && from.status < 400) body = std::make_shared<const std::string>(std::move(from.body));
  if (!body || body->empty()) {
    to.body = std::move(from.body);
    if (!from.content_type.empty()) to.headers.emplace("Content-Type", from.content_type);
    return;
  }
  to.body.clear();
  to.set_content_provider(
      body->size(), from.content_type.empty() ? "application/octet-stream" : from.content_type,
      [body](size_t offset, size_t length, httplib::DataSink& sink) {
        return sink.write(body->data() + offset, std::min(length, body->size() - offset));
      });
}

httplib::Server::HandlerWithResponse filter_of(Filter filter) {
  return [filter = std::move(filter)](const httplib::Request& request, httplib::Response& response) {
    base::http::Response answer = to_response(response);
    Outcome outcome = filter(to_request(request), answer);
    apply(std::move(answer), response);
    return outcome == Outcome::handled ? httplib::Server::HandlerResponse::Handled
                                       : httplib::Server::HandlerResponse::Unhandled;
  };
}

httplib::Server::Handler buffered_handler(base::http::Handler handler) {
  return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
    base::http::Response answer = to_response(response);
    handler(to_request(request), answer);
    apply(std::move(answer), response);
  };
}

// The route reads the body itself: never more than the limit is kept, and
// reading stops as soon as the body passes it.
httplib::Server::HandlerWithContentReader reading_handler(const Route& route) {
  return [handler = route.handler, reading = route.reading, limit = route.limit](
             const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
    base::http::Request asked = to_request(request);
    if (reading == BodyReading::discarded) {
      reader([](const char*, size_t) { return true; });
    } else {
      std::string body;
      bool too_large = false;
      bool read = reader([&](const char* data, size_t length) {
        if (body.size() + length > limit) {
          too_large = true;
          body.clear();
          return false;
        }
        body.append(data, length);
        return true;
      });
      // The framework itself answers 413 for a declared length over the
      // payload limit, before any byte is read.
      if (too_large || response.status == 413)
        asked.body_state = BodyState::too_large;
      else if (!read)
        asked.body_state = BodyState::incomplete;
      asked.body = std::move(body);
    }
    base::http::Response answer = to_response(response);
    handler(asked, answer);
    apply(std::move(answer), response);
  };
}

class HttplibServer final : public ModuleServer {
 public:
  bool add_route(const Route& route) noexcept override {
    try {
      const std::string& method = route.method;
      if (route.reading != BodyReading::buffered) {
        if (method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE") return false;
        auto handler = reading_handler(route);
        if (method == "POST") server_.Post(route.pattern, handler);
        if (method == "PUT") server_.Put(route.pattern, handler);
        if (method == "PATCH") server_.Patch(route.pattern, handler);
        if (method == "DELETE") server_.Delete(route.pattern, handler);
        return true;
      }
      auto handler = buffered_handler(route.handler);
      if (method == "GET") server_.Get(route.pattern, handler);
      else if (method == "POST") server_.Post(route.pattern, handler);
      else if (method == "PUT") server_.Put(route.pattern, handler);
      else if (method == "PATCH") server_.Patch(route.pattern, handler);
      else if (method == "DELETE") server_.Delete(route.pattern, handler);
      else if (method == "OPTIONS") server_.Options(route.pattern, handler);
      else return false;
      return true;
    } catch (...) {
      return false;
    }
  }

  void set_pre_routing_handler(Filter filter) noexcept override {
    try {
      server_.set_pre_routing_handler(filter_of(std::move(filter)));
    } catch (...) {
    }
  }

  void set_error_handler(Filter filter) noexcept override {
    try {
      server_.set_error_handler(filter_of(std::move(filter)));
    } catch (...) {
    }
  }

  void set_payload_limit(std::size_t bytes) noexcept override { server_.set_payload_max_length(bytes); }

  void set_head_deadline(std::int64_t milliseconds) noexcept override {
    server_.set_head_deadline(std::chrono::milliseconds(milliseconds));
  }

  void set_exclusive_port() noexcept override {
    try {
      server_.set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      });
    } catch (...) {
    }
  }

  bool bind(const std::string& host, int port) noexcept override {
    try {
      return server_.bind_to_port(host, port);
    } catch (...) {
      return false;
    }
  }

  int bind_any_port(const std::string& host) noexcept override {
    try {
      return server_.bind_to_any_port(host);
    } catch (...) {
      return -1;
    }
  }

  bool listen() noexcept override {
    try {
      return server_.listen_after_bind();
    } catch (...) {
      return false;
    }
  }

  bool is_running() const noexcept override { return server_.is_running(); }
  void stop() noexcept override {
    try {
      server_.stop();
    } catch (...) {
    }
  }

 private:
  http_module::GuardedServer server_;
};

ModuleServer* create_server() noexcept {
  try {
    return new HttplibServer;
  } catch (...) {
    return nullptr;
  }
}

void destroy_server(ModuleServer* server) noexcept { delete server; }

bool gzip(const char* data, std::size_t size, std::string* out) noexcept {
  try {
    z_stream stream{};
    // Level 1: a large answer is compressed at hundreds of MB/s, and most
    // of what JSON saves comes at that level already. 15 + 16: a gzip
    // wrapper, which every browser takes as Content-Encoding gzip.
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out->assign(deflateBound(&stream, size) + 64, '\0');
    // zlib counts its windows in 32-bit units: feed and drain in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t fed = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
      if (stream.avail_in == 0 && fed < size) {
        const std::size_t piece = std::min(size - fed, kPiece);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + fed));
        stream.avail_in = static_cast<uInt>(piece);
        fed += piece;
      }
      if (stream.avail_out == 0) {
        const std::size_t written = stream.total_out;
        if (written == out->size()) out->resize(out->size() * 2);
        stream.next_out = reinterpret_cast<Bytef*>(out->data() + written);
        stream.avail_out = static_cast<uInt>(std::min(out->size() - written, kPiece));
      }
      rc = deflate(&stream, fed == size && stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    const bool done = rc == Z_STREAM_END;
    out->resize(stream.total_out);
    deflateEnd(&stream);
    return done;
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const ModuleTable* cvn_http_module_table() {
  static const ModuleTable table{base::http::kModuleVersion, sizeof(base::http::Request),
                                 sizeof(base::http::Response), create_server, destroy_server, gzip};
  return &table;
}
