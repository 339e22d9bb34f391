// The HTTP server module: base::http's server interface over cpp-httplib.
// Built as a shared module that links only cpp-httplib and the C++ runtime;
// the program opens it when a command first serves (base/http_module.cpp),
// so no other command pays for loading the library. Nothing of the program
// is called from here but the handlers it registered.
#include <sys/socket.h>

#include <exception>
#include <new>
#include <string>
#include <utility>

#include <httplib.h>

#include "base/http_serving.h"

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

void apply(const base::http::Response& from, httplib::Response& to) {
  to.status = from.status;
  to.headers.clear();
  for (const auto& [name, value] : from.headers) to.headers.emplace(name, value);
  if (!from.content_type.empty()) to.headers.emplace("Content-Type", from.content_type);
  to.body = from.body;
}

httplib::Server::HandlerWithResponse filter_of(Filter filter) {
  return [filter = std::move(filter)](const httplib::Request& request, httplib::Response& response) {
    base::http::Response answer = to_response(response);
    Outcome outcome = filter(to_request(request), answer);
    apply(answer, response);
    return outcome == Outcome::handled ? httplib::Server::HandlerResponse::Handled
                                       : httplib::Server::HandlerResponse::Unhandled;
  };
}

httplib::Server::Handler buffered_handler(base::http::Handler handler) {
  return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
    base::http::Response answer = to_response(response);
    handler(to_request(request), answer);
    apply(answer, response);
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
    apply(answer, response);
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
  httplib::Server server_;
};

ModuleServer* create_server() noexcept {
  try {
    return new HttplibServer;
  } catch (...) {
    return nullptr;
  }
}

void destroy_server(ModuleServer* server) noexcept { delete server; }

}  // namespace

extern "C" __attribute__((visibility("default"))) const ModuleTable* cvn_http_module_table() {
  static const ModuleTable table{base::http::kModuleVersion, sizeof(base::http::Request),
                                 sizeof(base::http::Response), create_server, destroy_server};
  return &table;
}
