// Which requests a server meant for this machine answers. Shared by the
// visualization server and the memory server, the two servers a browser
// on this machine can reach.
//
// A web page cannot read a loopback server's answers directly, but it can
// rebind a DNS name of its own to 127.0.0.1 and then ask under that name:
// the Host header still names the page's domain. On a loopback bind only
// requests that name a loopback host are answered. A browser also sends
// requests on behalf of pages of other origins (forms, scripts, images):
// those carry an Origin header, or a Sec-Fetch-Site other than
// "same-origin" and "none", and are refused on every bind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/http_serving.h"

namespace base::http {

// "localhost", "::1", "[::1]" or any 127.x address.
bool is_loopback_host(std::string_view host);

// The host of a Host header without its port ("[::1]:3333" -> "[::1]").
std::string_view host_without_port(std::string_view header);

// Why the request is refused (a text for a 403 answer), or none when it
// may be answered. `loopback_bind`: the server listens on a loopback
// address, so the Host header must name "localhost", "127.0.0.1" or "[::1]".
std::optional<std::string> foreign_request(const Request& request, bool loopback_bind);

}  // namespace base::http
