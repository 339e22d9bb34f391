// See local_requests.h.
#include "base/local_requests.h"

#include <arpa/inet.h>

namespace base::http {

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  // An address, not a name that merely starts like one ("127.example.com").
  in_addr address{};
  const std::string text(host);
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string_view host_without_port(std::string_view header) {
  if (header.starts_with("[")) {
    const size_t close = header.find(']');
    return close == std::string_view::npos ? header : header.substr(0, close + 1);
  }
  return header.substr(0, header.find(':'));
}

std::optional<std::string> foreign_request(const Request& request, bool loopback_bind) {
  const std::string_view host_header = request.header("Host").value_or("");
  if (loopback_bind) {
    const std::string_view host = host_without_port(host_header);
    if (host != "localhost" && host != "127.0.0.1" && host != "[::1]")
      return "Forbidden: this server answers only requests for localhost";
  }
  // A page's own requests name its origin, which is this server's (behind
  // a proxy that speaks https, with that scheme).
  if (auto origin = request.header("Origin");
      origin && !same_name(*origin, "http://" + std::string(host_header)) &&
      !same_name(*origin, "https://" + std::string(host_header)))
    return "Forbidden: this server does not answer requests from other origins";
  if (auto site = request.header("Sec-Fetch-Site"); site && *site != "same-origin" && *site != "none")
    return "Forbidden: this server does not answer requests from other origins";
  return std::nullopt;
}

}  // namespace base::http
