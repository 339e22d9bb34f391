// The one blocking HTTP client of the memory services and of every later
// caller that talks to a model server, the memory service or the model hub.
//
// Each call builds its own connection (no connection is reused between
// calls), so a client is just a function: safe from any thread, blocking
// the calling one for at most the request's time-outs. Only http and https
// are spoken and redirects are not followed, so a reply never sends the
// request somewhere the caller did not name.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace http_client {

inline constexpr std::chrono::milliseconds kDefaultConnectTimeout = std::chrono::seconds(30);

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // sent for POST
  std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
  // The whole exchange, connection included; none waits as long as the
  // server keeps the connection open.
  std::optional<std::chrono::milliseconds> timeout;
  // A reply body longer than this fails the request (model files, stray
  // servers answering with endless bodies).
  std::size_t max_body_bytes = std::size_t{1} << 30;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // Where a redirect status points, made absolute; the client never goes
  // there itself, a caller that follows redirects decides.
  std::optional<std::string> redirect_url;
};

// The exchange itself: fails only when no response arrived (no connection,
// time-out, a body over the limit); any status is a success here.
base::Result<HttpResponse> perform(const HttpRequest& request);

// `perform`, telling apart a failure that never reached a server: the
// connection was refused or had no route, or the name has no address.
// Such a failure comes at once and would come again at once, so callers
// that retry other failures give up on it.
struct Exchange {
  base::Result<HttpResponse> response;
  bool unreachable = false;
};
Exchange exchange(const HttpRequest& request);

// `perform`, with a status of 400 or more also a failure, whose message
// carries the status and the body ("HTTP status 500 from <url>: <body>").
base::Result<HttpResponse> send(const HttpRequest& request);

// `send` for a GET that follows up to `max_redirects` redirects, as a
// browser or a package client does (registries hand tarballs to a content
// server that way). A redirect from https to plain http is refused: the
// answer could then come from anyone on the way. A redirect status at the
// end (no target, too many hops) is a failure naming it, never a body.
// `request.timeout` bounds all hops together.
base::Result<HttpResponse> get_following_redirects(HttpRequest request, int max_redirects = 5);

// A POST of a JSON text with the JSON content type.
HttpRequest json_post(std::string url, std::string body, std::optional<std::chrono::milliseconds> timeout);

// Removes every trailing "/" of a base address.
std::string trim_trailing_slashes(std::string url);

}  // namespace http_client
