// The one HTTP exchange of enrolling and un-enrolling: a JSON body holding
// only the device fingerprint, POST or DELETE, 15 s, TLS verified.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace enroll {

struct HttpAnswer {
  long status = 0;
  std::string body;
};

enum class EnrollMethod { Post, Delete };

inline constexpr std::string_view kUserAgent = "cvn/0.9.183";

// A request that got no answer (connection, time-out) is the error, whose
// message is the transport's own text.
base::Result<HttpAnswer> send_enrollment(EnrollMethod method, const std::string& endpoint,
                                         std::string_view device_fp,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(15));

// "403 Forbidden": the status with its standard reason phrase.
std::string status_with_reason(long status);

}  // namespace enroll
