// Delivery of envelopes to the crash-report service over HTTP(S) with
// libcurl. A send either succeeds within its time-out or is given up:
// there is no retry, and nothing is ever printed (delivery problems must not
// reach the user's output).
//
// Thread-safe: each send uses its own curl handle.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "cli/sentry_dsn.h"

namespace crash_report {

// Posts one envelope; true when the service accepted it (a 2xx answer).
using EnvelopeTransport =
    std::function<bool(const SentryDsn& dsn, const std::string& envelope, std::chrono::milliseconds timeout)>;

// The libcurl transport: http and https only, no redirects, TLS verified.
EnvelopeTransport curl_transport(std::string client_name);

}  // namespace crash_report
