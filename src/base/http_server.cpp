/*
 * Puts a Server in front of the server object that the loaded module creates, and passes routes,
 * settings and control calls on to it. Handlers and filters are wrapped first, so an exception
 * thrown in one is logged and becomes a 500 answer instead of travelling into the module.
 * Registration calls return the Server for chaining and so cannot report an error themselves: a
 * caller asks routes_status after adding its routes. The gzip function uses the module's table
 * directly and needs no Server.
 */
#include "base/http_server.h"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/http_module.h"

namespace base::http {
namespace {

// This runs inside the guards' catch blocks, where an exception from logging would escape the
// guard, so it is swallowed and the 500 is still set.
void log_failure(const Request& request, const char* what) {
  try {
    spdlog::error("{} {}: the handler failed: {}", request.method, request.path, what);
  } catch (...) {
  }
}

// Starting from a fresh Response drops any headers or body the handler had set before it threw.
void answer_failure(Response& response) {
  response = Response{};
  response.status = 500;
}

Handler guarded_handler(Handler handler) {
  return [handler = std::move(handler)](const Request& request, Response& response) {
    try {
      handler(request, response);
    } catch (const std::exception& error) {
      log_failure(request, error.what());
      answer_failure(response);
    } catch (...) {
      log_failure(request, "an unknown exception");
      answer_failure(response);
    }
  };
}

// Unlike a handler, a filter owes an Outcome even when it throws: both catch blocks fall through
// to the 500 and report the request as handled.
Filter guarded_filter(Filter filter) {
  return [filter = std::move(filter)](const Request& request, Response& response) {
    try {
      return filter(request, response);
    } catch (const std::exception& error) {
      log_failure(request, error.what());
    } catch (...) {
      log_failure(request, "an unknown exception");
    }
    answer_failure(response);
    return Outcome::handled;
  };
}

}  // namespace

Result<Server> Server::create() {
  auto table = embedded_module();
  if (!table) return std::unexpected(table.error());
  ModuleServer* server = (*table)->create_server();
  if (server == nullptr) return fail("the HTTP server module could not create a server");
  // The library's default also sets SO_REUSEPORT: a second server (another
  // project's viewer, a second memory server) would bind the same port and
  // take part of the requests. A port in use must be an error.
  server->set_exclusive_port();
  return Server(*table, server);
}

// Clearing the source's pointer leaves one owner, so the module's server is destroyed once. A
// moved-from Server may only be destroyed, as its other calls would go through the null pointer.
Server::Server(Server&& other) noexcept
    : table_(other.table_), server_(other.server_), route_failure_(std::move(other.route_failure_)) {
  other.server_ = nullptr;
}

// The server goes back through the table that created it, so the module's own code frees what it
// allocated.
Server::~Server() {
  if (server_ != nullptr) table_->destroy_server(server_);
}

Server& Server::route(Route route) {
  const std::string name = route.method + " " + route.pattern;
  route.handler = guarded_handler(std::move(route.handler));
  // Only the first failure is kept, and later routes are still tried; routes_status then names the
  // route that failed first.
  if (!server_->add_route(route) && !route_failure_) route_failure_ = "the route " + name + " could not be registered";
  return *this;
}

Server& Server::get(std::string pattern, Handler handler) { return route({"GET", std::move(pattern), std::move(handler)}); }
Server& Server::post(std::string pattern, Handler handler) {
  return route({"POST", std::move(pattern), std::move(handler)});
}
Server& Server::put(std::string pattern, Handler handler) { return route({"PUT", std::move(pattern), std::move(handler)}); }
Server& Server::patch(std::string pattern, Handler handler) {
  return route({"PATCH", std::move(pattern), std::move(handler)});
}
Server& Server::del(std::string pattern, Handler handler) {
  return route({"DELETE", std::move(pattern), std::move(handler)});
}
Server& Server::options(std::string pattern, Handler handler) {
  return route({"OPTIONS", std::move(pattern), std::move(handler)});
}

Status Server::routes_status() const {
  if (route_failure_) return fail(*route_failure_);
  return {};
}

Server& Server::set_pre_routing_handler(Filter filter) {
  server_->set_pre_routing_handler(guarded_filter(std::move(filter)));
  return *this;
}

Server& Server::set_error_handler(Filter filter) {
  server_->set_error_handler(guarded_filter(std::move(filter)));
  return *this;
}

Server& Server::set_payload_limit(std::size_t bytes) {
  server_->set_payload_limit(bytes);
  return *this;
}

Server& Server::set_head_deadline(std::chrono::milliseconds deadline) {
  // The deadline crosses to the module as a plain count of milliseconds.
  server_->set_head_deadline(deadline.count());
  return *this;
}

bool Server::bind(const std::string& host, int port) { return server_->bind(host, port); }
int Server::bind_any_port(const std::string& host) { return server_->bind_any_port(host); }
bool Server::listen() { return server_->listen(); }
bool Server::is_running() const { return server_->is_running(); }
void Server::stop() { server_->stop(); }

Result<std::string> gzip(std::string_view bytes) {
  auto table = embedded_module();
  if (!table) return std::unexpected(table.error());
  std::string out;
  if (!(*table)->gzip(bytes.data(), bytes.size(), &out)) return fail("gzip compression failed");
  return out;
}

// An entry for gzip decides at once, whatever its place, while "*" is only remembered for when no
// gzip entry turns up. So "*, gzip;q=0" gives false and "br, *" gives true; a missing or empty
// header gives false.
bool accepts_gzip(const Request& request) {
  auto header = request.header("Accept-Encoding");
  if (!header) return false;
  bool star = false;
  std::string_view rest = *header;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    // Without a comma this was the last item: the substr above took all the text, and emptying the
    // rest ends the loop.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    std::string_view coding = item.substr(0, item.find(';'));
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
    // "q=0" (with any zeros after a point) refuses the coding.
    bool refused = false;
    if (const size_t q = item.find("q="); q != std::string_view::npos) {
      std::string_view weight = item.substr(q + 2);
      // The weight must start with 0 and hold nothing but zeros, points and blanks: "0.000"
      // refuses, while "0.5" does not because of its 5.
      refused = !weight.empty() && weight.front() == '0' &&
                weight.find_first_not_of("0. \t") == std::string_view::npos;
    }
    if (same_name(coding, "gzip")) return !refused;
    if (coding == "*") star = !refused;
  }
  return star;
}

}  // namespace base::http
