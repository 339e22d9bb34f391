// Parsing graph service addresses; see redis_address.h.
#include "backend/graph_service/redis_address.h"

#include <charconv>

namespace backend {

namespace {

base::Error did_not_parse(std::string_view address, std::string_view why) {
  return base::Error(fmt::format("Redis URL did not parse: {} ({})", address, why));
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

// Works from the outside in: scheme, then the database suffix, then the host in one of two forms,
// and last the port text that both forms leave in port_text.
base::Result<RedisSettings> parse_redis_address(std::string_view address) {
  constexpr std::string_view scheme = "redis://";
  if (!address.starts_with(scheme)) return base::fail(did_not_parse(address, "it must begin with redis://"));
  std::string_view rest = address.substr(scheme.size());
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    std::string_view db = rest.substr(slash + 1);
    // An empty database passes, so a bare trailing slash is accepted. A second slash is not a
    // digit, so "host/0/1" is refused.
    if (db.find_first_not_of("0123456789") != std::string_view::npos)
      return base::fail(did_not_parse(address, "the database must be a number"));
    rest = rest.substr(0, slash);
  }

  RedisSettings settings;
  std::string_view port_text;
  if (rest.starts_with('[')) {
    // For "[::1]:6380" the bracket closes at index 4, so the host becomes "::1" without brackets
    // and the remainder is ":6380".
    auto close = rest.find(']');
    if (close == std::string_view::npos) return base::fail(did_not_parse(address, "unclosed IPv6 address"));
    settings.host = std::string(rest.substr(1, close - 1));
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return base::fail(did_not_parse(address, "unexpected text after the host"));
      port_text = after.substr(1);
      if (port_text.empty()) return base::fail(did_not_parse(address, "empty port"));
    }
    // Checks only for emptiness and the character set, not the grouping of the address; the dot
    // admits forms with an embedded IPv4 part.
    if (settings.host.empty() || settings.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
      return base::fail(did_not_parse(address, "invalid IPv6 address"));
  } else {
    // Cuts at the first colon, so an IPv6 address has to be bracketed: "::1" would leave an empty
    // host.
    auto colon = rest.find(':');
    std::string_view host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      port_text = rest.substr(colon + 1);
      if (port_text.empty()) return base::fail(did_not_parse(address, "empty port"));
    }
    if (host.empty()) return base::fail(did_not_parse(address, "empty host"));
    for (char c : host)
      if (!is_host_char(c)) return base::fail(did_not_parse(address, "invalid host"));
    settings.host = std::string(host);
  }

  // Empty text can only mean that no port was given, since "host:" was refused above; the default
  // port then stays.
  if (!port_text.empty()) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // Comparing the end pointer rejects trailing text such as "80x", which from_chars would
    // otherwise read as 80. The wider unsigned type lets 70000 parse and then fail the range
    // check.
    if (error != std::errc() || end != port_text.data() + port_text.size() || value > 65535)
      return base::fail(did_not_parse(address, "invalid port"));
    if (value == 0) return base::fail("Redis address {} names port 0, which cannot be connected to", address);
    settings.port = static_cast<std::uint16_t>(value);
  }
  return settings;
}

}  // namespace backend
