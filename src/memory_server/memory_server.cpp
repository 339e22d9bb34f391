/*
 * Serves the memory store over HTTP. run_memory_server settles the token, opens the store, parses
 * the address, has build_router install the handlers, and then binds and listens. A request first
 * passes the pre-routing handler, which checks its origin, its token and the route table; then the
 * wrapper made by add_body_route checks and parses the body and calls the route function with the
 * caller's scope. Handlers hold their own copies of the shared state, and each Reply leaves
 * through send.
 */
#include "memory_server/memory_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/http_server.h"
#include "base/local_requests.h"
#include "base/output.h"
#include "base/text.h"
#include "memory/request_body.h"
#include "memory_server/routes.h"

namespace memory_server {
namespace {

struct RouteKey {
  const char* method;
  const char* path;
};

// The pre-routing handler answers 404 or 405 from this table alone. A route registered in
// build_router but missing here is never reached, so both places must change together.
constexpr RouteKey kRoutes[] = {
    {"POST", "/product/add"},      {"POST", "/product/search"},  {"POST", "/product/get_memory"},
    {"POST", "/product/delete_memory"}, {"POST", "/product/get_all"}, {"POST", "/product/scheduler/status"},
    {"POST", "/signal/batch"},     {"POST", "/map/neighbors"},   {"POST", "/map/path"},
    {"POST", "/reinforce"},        {"POST", "/reinforce/list"},  {"POST", "/think"},
    {"POST", "/atlas/upload"},     {"POST", "/atlas/list"},      {"POST", "/atlas/search"},
    {"POST", "/atlas/get"},        {"POST", "/skills/load"},     {"POST", "/skills/recommend"},
    {"GET", "/health"},
};

namespace http = base::http;

std::optional<std::string_view> header(const http::Request& request, const char* name) { return request.header(name); }

void send(http::Response& response, const Reply& reply) {
  response.status = reply.status;
  // Keeps a refused request's answer bare: no body and no content type.
  if (reply.body.empty() && reply.status == 401) return;
  response.set_content(reply.body, reply.content_type.c_str());
}

Reply from_rejection(const memory::BodyRejection& rejection) { return plain(rejection.status, rejection.message); }

// Checks the token a second time, now for the scope it grants. Refusals were already answered
// before routing, so only the scope is used here.
Scope scope_of(const MemoryServerState& state, const http::Request& request) {
  return check_token(*state.token, header(request, "Authorization")).scope;
}

// Reads the body (never more than the limit is kept), then the record.
template <typename Body, typename Handler>
void add_body_route(http::Server& server, const char* path, const MemoryServerState& state, Handler handler) {
  // State and handler are captured by value, because the route lives in the server and must not
  // depend on the lifetime of the caller's objects.
  auto route = [state, handler](const http::Request& request, http::Response& response) {
    auto content_type = header(request, "Content-Type");
    // The order decides which error a client sees. The content type is judged first, then the
    // size, then completeness, and only a whole body is parsed; otherwise a cut-off body would be
    // reported as broken JSON.
    if (!memory::is_json_content_type(content_type)) return send(response, from_rejection(memory::unsupported_media_type()));
    if (request.body_state == http::BodyState::too_large) return send(response, from_rejection(memory::body_too_large()));
    if (request.body_state == http::BodyState::incomplete)
      return send(response, from_rejection(memory::body_not_buffered("the body ended early")));
    auto parsed = memory::read_request_body<Body>(content_type, request.body);
    if (!parsed) return send(response, from_rejection(parsed.error()));
    // The handler runs only with a parsed record, so the route functions deal with the meaning of
    // the fields and not with syntax.
    send(response, handler(state, scope_of(state, request), *parsed));
  };
  server.route({"POST", path, route, http::BodyReading::bounded, memory::kMaxRequestBodyBytes});
}

bool is_loopback(const std::string& host, bool v6) {
  if (v6) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, host.c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
  }
  in_addr address{};
  return ::inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// The address part of `--bind`: an IPv4 literal or an IPv6 literal in
// square brackets; a host name does not parse.
struct BindAddress {
  std::string host;  // without brackets
  bool v6 = false;
};
base::Result<BindAddress> parse_bind(const std::string& bind) {
  // "[::1]" gives the host "::1" with v6 set. A bare "::1" goes to the IPv4 branch and fails, as
  // does "[]", which is too short for this one.
  if (bind.size() > 2 && bind.front() == '[' && bind.back() == ']') {
    std::string inner = bind.substr(1, bind.size() - 2);
    in6_addr address{};
    if (::inet_pton(AF_INET6, inner.c_str(), &address) == 1) return BindAddress{inner, true};
  } else {
    in_addr address{};
    if (::inet_pton(AF_INET, bind.c_str(), &address) == 1) return BindAddress{bind, false};
  }
  return base::fail("invalid socket address syntax");
}

std::string display_address(const BindAddress& address, int port) {
  // The brackets removed by parse_bind are put back, since the colon before the port would
  // otherwise read as part of an IPv6 address.
  return address.v6 ? fmt::format("[{}]:{}", address.host, port) : fmt::format("{}:{}", address.host, port);
}

// The system's reason a bind fails, found by trying it on a socket of our
// own (the server's library reports only that it failed).
std::string bind_failure_text(const BindAddress& address, std::uint16_t port) {
  int fd = ::socket(address.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  // Allows reuse of an address with old connections still winding down, so that these alone do not
  // become the reported reason.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  int rc;
  if (address.v6) {
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_port = htons(port);
    ::inet_pton(AF_INET6, address.host.c_str(), &sa.sin6_addr);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  } else {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address.host.c_str(), &sa.sin_addr);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  }
  // errno is read before close, which may overwrite it. If this trial bind succeeds, for example
  // because the port has been freed meanwhile, there is no system reason to give and a general
  // text is used.
  std::string reason = rc == 0 ? "the address could not be bound" : fmt::format("{} (os error {})", std::strerror(errno), errno);
  ::close(fd);
  return reason;
}

}  // namespace

// The environment is consulted only when the option is absent. A blank option therefore means "no
// token" even if the variable is set. Blankness is judged on a trimmed copy; the token itself
// keeps its white space.
std::optional<std::string> effective_token(const std::optional<std::string>& option) {
  std::optional<std::string> token = option;
  if (!token) {
    const char* value = std::getenv("CV_MEMOS_SERVER_TOKEN");
    if (value && base::is_valid_utf8(value)) token = value;
  }
  if (token && base::trim_white_space(*token).empty()) token.reset();
  return token;
}

void build_router(http::Server& server, const MemoryServerState& state, bool loopback_bind) {
  // The token layer runs before routing and before any body is read; a
  // refusal is an empty 401, logged nowhere. Before it, a request that is
  // not this machine's own (a rebound host name, a page of another
  // origin) is refused with 403, a token or not.
  server.set_pre_routing_handler([state, loopback_bind](const http::Request& request, http::Response& response) {
    // The origin check uses the loopback flag fixed at start-up, which must describe the address
    // really bound.
    if (auto refusal = http::foreign_request(request, loopback_bind)) {
      send(response, plain(403, *refusal));
      return http::Outcome::handled;
    }
    // Applies to every path, /health and unknown ones included, so a refused caller cannot learn
    // from the status which routes exist.
    if (check_token(*state.token, header(request, "Authorization")).refused) {
      response.status = 401;
      return http::Outcome::handled;
    }
    bool path_known = false;
    for (const auto& route : kRoutes) {
      // The scan goes on after a path match with the wrong method, since another entry could have
      // the same path. GET /reinforce ends with path_known set and gets 405, GET /nothing gets
      // 404, and a full match is handed on to routing.
      if (request.path != route.path) continue;
      path_known = true;
      if (request.method == route.method) return http::Outcome::unhandled;
    }
    response.status = path_known ? 405 : 404;
    response.set_content(path_known ? "Method Not Allowed" : "Not Found", "text/plain; charset=utf-8");
    return http::Outcome::handled;
  });
  // A declared length over the limit is skipped unread by the framework,
  // which keeps the connection in step; a chunked body is cut off by the
  // route's reader at the same limit.
  server.set_payload_limit(memory::kMaxRequestBodyBytes);
  server.set_error_handler([](const http::Request&, http::Response& response) {
    // Only a 413 without a body is filled in. One sent by a route already carries its message and
    // is left alone, so both ways of exceeding the limit read the same.
    if (response.status != 413 || !response.body.empty()) return http::Outcome::unhandled;
    auto rejection = memory::body_too_large();
    response.set_content(rejection.message, "text/plain; charset=utf-8");
    return http::Outcome::handled;
  });

  // The body type given here fixes what is parsed and must match the handler's last parameter. The
  // path must match its entry in kRoutes exactly.
  add_body_route<memory::AddBody>(server, "/product/add", state, product_add);
  add_body_route<memory::SearchBody>(server, "/product/search", state, product_search);
  add_body_route<memory::GetMemoryBody>(server, "/product/get_memory", state, product_get_memory);
  add_body_route<memory::DeleteBody>(server, "/product/delete_memory", state, product_delete_memory);
  add_body_route<memory::GetAllBody>(server, "/product/get_all", state, product_get_all);
  // The body is read and dropped, whatever it is.
  server.route({"POST", "/product/scheduler/status",
                [state](const http::Request&, http::Response& response) { send(response, scheduler_status(state)); },
                http::BodyReading::discarded});
  add_body_route<memory::SignalBatchBody>(server, "/signal/batch", state, signal_batch);
  add_body_route<memory::NeighborsBody>(server, "/map/neighbors", state, map_neighbors);
  add_body_route<memory::PathBody>(server, "/map/path", state, map_path);
  add_body_route<memory::ReinforceBody>(server, "/reinforce", state, reinforce);
  add_body_route<memory::ReinforcementsBody>(server, "/reinforce/list", state, reinforce_list);
  add_body_route<memory::ThinkBody>(server, "/think", state, think);
  add_body_route<memory::AtlasUploadBody>(server, "/atlas/upload", state, atlas_upload);
  add_body_route<memory::AtlasListBody>(server, "/atlas/list", state, atlas_list);
  add_body_route<memory::AtlasSearchBody>(server, "/atlas/search", state, atlas_search);
  add_body_route<memory::AtlasGetBody>(server, "/atlas/get", state, atlas_get);
  add_body_route<memory::SkillLoadBody>(server, "/skills/load", state, skills_load);
  add_body_route<memory::SkillRecommendBody>(server, "/skills/recommend", state, skills_recommend);
  // Registered directly because there is no body to read; it does not touch the store, so it shows
  // that the server answers and nothing about the backend.
  server.get("/health", [](const http::Request&, http::Response& response) {
    send(response, plain(200, "ok"));
  });
}

base::Status run_memory_server(const ServerOptions& options) {
  // The server's library is opened before anything else is, so a program
  // that cannot serve stops before it opens a store or prints a line.
  auto server = http::Server::create();
  if (!server) return base::fail("cvn memory-server: {}", server.error().message());
  auto token = effective_token(options.token);
  auto spec = graph_store::parse_storage_spec(options.backend);
  if (!spec) return base::fail(spec.error());
  auto store = graph_store::open_graph_store(*spec);
  if (!store) return base::fail(store.error());
  base::write_stderr("backend: " + (*store)->name() + "\n");

  // The token is shared as a constant, so every copy of the state held by a handler sees the same
  // value. An empty optional inside means no token is set; the pointer itself is never null.
  MemoryServerState state{*store, std::make_shared<const std::optional<std::string>>(token)};
  auto address = parse_bind(options.bind);
  if (!address) return base::fail(address.error());
  // Handlers are installed before the bind, so no connection can meet a server without its token
  // check.
  build_router(*server, state, is_loopback(address->host, address->v6));
  // build_router returns nothing, so a failed registration shows up only here.
  if (auto routes = server->routes_status(); !routes) return routes;

  // Stands before the bind, so an open address without a token is never listened on. With a token
  // any address is allowed, and on loopback the token is optional.
  if (!token && !is_loopback(address->host, address->v6))
    return base::fail(
        "refusing to serve on {} without a token: anyone who can reach that address could read and write every "
        "memory. Set --token or CV_MEMOS_SERVER_TOKEN, or bind 127.0.0.1 (a reverse proxy on the same host reaches "
        "it there)",
        options.bind);

  int port = options.port;
  // Port 0 lets the system choose a free port. The chosen number is kept in port because the
  // printed address must show it and not the 0 that was asked for.
  if (options.port == 0) {
    port = server->bind_any_port(address->host);
    if (port < 0) return base::fail(bind_failure_text(*address, 0));
  } else if (!server->bind(address->host, options.port)) {
    return base::fail(bind_failure_text(*address, options.port));
  }
  base::write_stderr("cvn memory-server listening on http://" + display_address(*address, port) + "/product\n");
  // Blocks for as long as the server runs. A false return becomes an error, while an orderly end
  // gives an empty, successful status.
  if (!server->listen()) return base::fail("the memory server stopped serving");
  return {};
}

}  // namespace memory_server
