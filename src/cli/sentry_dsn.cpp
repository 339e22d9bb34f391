#include "cli/sentry_dsn.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"

namespace crash_report {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Unlike std::all_of, this refuses empty text, so an empty key, host, project id or path segment
// fails without a check of its own.
bool all_of(std::string_view text, auto allowed) {
  return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}

bool is_token(std::string_view text) {
  return all_of(text, [](char c) { return is_alnum(c) || c == '-' || c == '_'; });
}

// Colons are allowed only within brackets, as in "[::1]". An empty pair "[]" falls to the plain
// rule, which refuses the brackets.
bool is_host(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return all_of(host.substr(1, host.size() - 2),
                  [](char c) { return is_alnum(c) || c == ':' || c == '.' || c == '%'; });
  }
  return all_of(host, [](char c) { return is_alnum(c) || c == '-' || c == '.'; });
}

bool is_port(std::string_view port) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The number must fill the whole text and lie in 1 to 65535, so "80a", "0", "70000" and an empty
  // port are refused.
  return ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

bool is_path_segment(std::string_view segment) {
  return all_of(segment, [](char c) { return is_alnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; });
}

}  // namespace

base::Result<SentryDsn> parse_sentry_dsn(std::string_view text) {
  text = base::trim(text);
  SentryDsn dsn;

  size_t scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos) return base::fail("not a DSN: missing \"://\"");
  dsn.scheme = std::string(text.substr(0, scheme_end));
  if (dsn.scheme != "http" && dsn.scheme != "https") return base::fail("not a DSN: the scheme must be http or https");
  std::string_view rest = text.substr(scheme_end + 3);

  size_t authority_end = rest.find('/');
  if (authority_end == std::string_view::npos) return base::fail("not a DSN: missing the project id");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view path = rest.substr(authority_end);

  // The last "@" separates keys from host. An earlier one ends up in the user info, where is_token
  // refuses it.
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return base::fail("not a DSN: missing the public key");
  std::string_view user_info = authority.substr(0, at);
  std::string_view host_port = authority.substr(at + 1);

  size_t colon = user_info.find(':');
  // Without a colon the count is npos, and substr then takes the whole user info as the public
  // key.
  dsn.public_key = std::string(user_info.substr(0, colon));
  if (!is_token(dsn.public_key)) return base::fail("not a DSN: bad public key");
  if (colon != std::string_view::npos) {
    dsn.secret_key = std::string(user_info.substr(colon + 1));
    if (!is_token(dsn.secret_key)) return base::fail("not a DSN: bad secret key");
  }

  size_t port_colon = host_port.rfind(':');
  // A colon with a "]" after it belongs to a bracketed address. "[::1]:8080" is split into host
  // and port 8080, while "[::1]" stays whole and the port remains empty.
  if (port_colon != std::string_view::npos && host_port.find(']', port_colon) == std::string_view::npos) {
    dsn.port = std::string(host_port.substr(port_colon + 1));
    host_port = host_port.substr(0, port_colon);
    if (!is_port(dsn.port)) return base::fail("not a DSN: bad port");
  }
  dsn.host = std::string(host_port);
  if (!is_host(dsn.host)) return base::fail("not a DSN: bad host");

  // The last path segment is the project id, the ones before it a prefix.
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The path starts with the slash found above, so this search succeeds. For "/a/b/42/" the
  // trailing slash is already gone, the project id is "42" and the prefix "/a/b". A path of just
  // "/" gives an empty id and fails below.
  size_t last_slash = path.rfind('/');
  dsn.project_id = std::string(path.substr(last_slash + 1));
  if (!is_token(dsn.project_id)) return base::fail("not a DSN: bad project id");
  std::string_view prefix = path.substr(0, last_slash);
  for (std::string_view remaining = prefix; !remaining.empty();) {
    remaining.remove_prefix(1);  // the leading "/"
    // When no slash is left, find returns npos; the minimum turns that into the remaining length,
    // which keeps remove_prefix within bounds. "/a//b" has an empty middle segment and is refused.
    size_t next = std::min(remaining.find('/'), remaining.size());
    if (!is_path_segment(remaining.substr(0, next))) return base::fail("not a DSN: bad path");
    remaining.remove_prefix(next);
  }
  dsn.path = std::string(prefix);
  return dsn;
}

// The prefix is empty or starts with a slash and does not end in one, so plain joining gives
// single slashes: the prefix "/a" and project "42" end in "/a/api/42/envelope/".
std::string SentryDsn::envelope_url() const {
  std::string url = scheme + "://" + host;
  if (!port.empty()) url += ":" + port;
  return url + path + "/api/" + project_id + "/envelope/";
}

std::string SentryDsn::auth_header(std::string_view client) const {
  return "Sentry sentry_version=7, sentry_client=" + std::string(client) + ", sentry_key=" + public_key;
}

// Leaves out the secret key and otherwise keeps the shape that parse_sentry_dsn reads.
std::string SentryDsn::public_form() const {
  std::string text = scheme + "://" + public_key + "@" + host;
  if (!port.empty()) text += ":" + port;
  return text + path + "/" + project_id;
}

}  // namespace crash_report
