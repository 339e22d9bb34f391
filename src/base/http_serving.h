// What crosses between the program and its HTTP server module: plain
// request and response values, the server's abstract interface and the
// versioned table the module's one C entry point returns.
//
// The module (src/http_module) wraps cpp-httplib, whose shared library with
// the compression libraries it needs and OpenSSL's initialisation cost every
// process several milliseconds at start-up; only the serving commands open
// it (base/http_server.h). Everything here is defined in this header, so the
// module calls nothing of the program: it only receives these values and
// calls the handlers it was given. No exception crosses either way: handlers
// are wrapped on the program's side, the module catches inside its own calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::http {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// How a route's body was read: the whole of it, cut off at the route's
// limit (nothing kept), or ended before its declared length.
enum class BodyState { complete, too_large, incomplete };

struct Request {
  std::string method;
  std::string path;
  Fields headers;  // in arrival order; names compare without case
  Fields params;   // the query's parameters in order
  std::string body;
  BodyState body_state = BodyState::complete;
  std::vector<std::string> matches;  // the route pattern's groups, the whole path first

  // The first value of a header.
  std::optional<std::string_view> header(std::string_view name) const {
    for (const auto& [key, value] : headers)
      if (same_name(key, name)) return std::string_view(value);
    return std::nullopt;
  }
  std::size_t param_count(std::string_view name) const {
    std::size_t count = 0;
    for (const auto& field : params) count += field.first == name;
    return count;
  }
  // The index-th value of a query parameter, "" when there are fewer.
  std::string param(std::string_view name, std::size_t index = 0) const {
    for (const auto& [key, value] : params)
      if (key == name && index-- == 0) return value;
    return {};
  }
};

// The module sends every body as it was given: the program compresses what
// is worth it (and says so in a Content-Encoding header), so no answer
// pays for the library's own slowest compression setting.
struct Response {
  int status = -1;  // unset: 200 once a route answered
  Fields headers;
  std::string body;
  std::string content_type;  // empty: no Content-Type
  // A body shared with other answers (a large one built once and sent to
  // many requests); sent instead of `body` when set, never copied.
  std::shared_ptr<const std::string> shared_body;

  void set_content(std::string text, std::string type) {
    body = std::move(text);
    shared_body.reset();
    content_type = std::move(type);
  }
  void set_shared_content(std::shared_ptr<const std::string> text, std::string type) {
    body.clear();
    shared_body = std::move(text);
    content_type = std::move(type);
  }
  void set_header(std::string name, std::string value) {
    for (auto& field : headers)
      if (same_name(field.first, name)) {
        field.second = std::move(value);
        return;
      }
    headers.emplace_back(std::move(name), std::move(value));
  }
};

// What a pre-routing or error handler did with the request.
enum class Outcome { handled, unhandled };

using Handler = std::function<void(const Request&, Response&)>;
using Filter = std::function<Outcome(const Request&, Response&)>;

// How a route reads its body. `buffered`: the framework reads it whole
// first (a declared length over the payload limit is refused with 413
// unread). `bounded`: the route reads it, keeping at most `limit` bytes and
// stopping past them (a chunked body cannot be refused before it is read).
// `discarded`: read and dropped, whatever its size.
enum class BodyReading { buffered, bounded, discarded };

struct Route {
  std::string method;   // GET (also answers HEAD), POST, PUT, PATCH, DELETE, OPTIONS
  std::string pattern;  // a regular expression matched against the whole path
  Handler handler;
  BodyReading reading = BodyReading::buffered;
  std::size_t limit = 0;  // for `bounded`
};

// The server inside the module. Every call returns instead of throwing.
class ModuleServer {
 public:
  virtual ~ModuleServer() = default;
  // False when the method is unknown or the pattern is no regular expression.
  virtual bool add_route(const Route& route) noexcept = 0;
  // Runs before routing and before any body is read.
  virtual void set_pre_routing_handler(Filter filter) noexcept = 0;
  // Runs for answers of status 400 and above.
  virtual void set_error_handler(Filter filter) noexcept = 0;
  virtual void set_payload_limit(std::size_t bytes) noexcept = 0;
  // Without it the port is bound with SO_REUSEPORT as well, so a second
  // server could bind the same port and take part of the requests.
  virtual void set_exclusive_port() noexcept = 0;
  // How long a request's head may take to arrive (10 s unless set); a
  // connection that is slower is answered 408 and closed.
  virtual void set_head_deadline(std::int64_t milliseconds) noexcept = 0;
  virtual bool bind(const std::string& host, int port) noexcept = 0;
  // The port bound, or -1.
  virtual int bind_any_port(const std::string& host) noexcept = 0;
  // Serves until stop(); false when the accept loop failed.
  virtual bool listen() noexcept = 0;
  virtual bool is_running() const noexcept = 0;
  virtual void stop() noexcept = 0;
};

// Raised whenever anything above changes shape, so a module built from
// other sources is refused rather than called.
inline constexpr std::uint32_t kModuleVersion = 2;

struct ModuleTable {
  std::uint32_t version;
  std::uint32_t request_size;   // sizeof(Request) as the module saw it
  std::uint32_t response_size;  // sizeof(Response)
  ModuleServer* (*create_server)() noexcept;  // null when out of memory
  void (*destroy_server)(ModuleServer*) noexcept;
  // The bytes as one gzip member at a fast level (zlib lives in the
  // module, so no other command loads it); false when zlib fails.
  bool (*gzip)(const char* data, std::size_t size, std::string* out) noexcept;
};

// The module's entry point: extern "C" const ModuleTable* cvn_http_module_table().
inline constexpr const char* kModuleEntryPoint = "cvn_http_module_table";

}  // namespace base::http
