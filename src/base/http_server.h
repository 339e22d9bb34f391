// An HTTP server for the serving commands, run by the HTTP server module
// (http_serving.h, http_module.h). Handlers run on the server's worker
// threads, one request each; whatever a handler throws is caught here and
// answered with an empty 500, so nothing crosses into the module.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/http_serving.h"

namespace base::http {

class Server {
 public:
  // Opens the module on the first call; the error reads "could not load
  // the HTTP server module: <why>".
  static Result<Server> create();

  Server(Server&& other) noexcept;
  Server& operator=(Server&&) = delete;
  ~Server();

  // Routes; a registration that fails is reported by routes_status().
  Server& route(Route route);
  Server& get(std::string pattern, Handler handler);
  Server& post(std::string pattern, Handler handler);
  Server& put(std::string pattern, Handler handler);
  Server& patch(std::string pattern, Handler handler);
  Server& del(std::string pattern, Handler handler);
  Server& options(std::string pattern, Handler handler);
  Status routes_status() const;

  Server& set_pre_routing_handler(Filter filter);
  Server& set_error_handler(Filter filter);
  Server& set_payload_limit(std::size_t bytes);
  Server& set_head_deadline(std::chrono::milliseconds deadline);

  bool bind(const std::string& host, int port);
  int bind_any_port(const std::string& host);  // -1 on failure
  bool listen();
  bool is_running() const;
  void stop();

 private:
  Server(const ModuleTable* table, ModuleServer* server) : table_(table), server_(server) {}

  const ModuleTable* table_;
  ModuleServer* server_;
  std::optional<std::string> route_failure_;
};

// The bytes as one gzip member at a fast level, by the module's zlib (the
// module is opened when it is not yet).
Result<std::string> gzip(std::string_view bytes);

// Whether a request's Accept-Encoding takes gzip (named with a weight
// above zero, or through "*").
bool accepts_gzip(const Request& request);

}  // namespace base::http
