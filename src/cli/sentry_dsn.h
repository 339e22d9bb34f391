// The address of a crash-report service in Sentry's data-source-name form:
// "{scheme}://{public_key}[:{secret_key}]@{host}[:{port}]{path}/{project_id}".
//
// Parsing is strict on purpose: the key and the host end up in an HTTP
// header and a URL, so a value with blanks, control characters or anything
// outside the plain DSN alphabet is refused rather than passed on.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace crash_report {

struct SentryDsn {
  std::string scheme;      // "http" or "https"
  std::string public_key;
  std::string secret_key;  // legacy; never sent anywhere
  std::string host;        // a name, an IPv4 address or "[IPv6]"
  std::string port;        // empty when the DSN names none
  std::string path;        // prefix before the project id, "" or "/a/b"
  std::string project_id;

  // Where envelopes are posted: "{scheme}://{host}[:{port}]{path}/api/{project_id}/envelope/".
  std::string envelope_url() const;
  // The value of the X-Sentry-Auth header for a client named `client`.
  std::string auth_header(std::string_view client) const;
  // The DSN as it goes into an envelope header: without the secret key.
  std::string public_form() const;
};

// Surrounding white space is ignored, as URL parsers do.
base::Result<SentryDsn> parse_sentry_dsn(std::string_view text);

}  // namespace crash_report
