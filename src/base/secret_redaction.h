// Cutting secret-looking text out of code before it leaves the machine (the
// cloud digest, the dashboard's shared texts): one rule for every caller,
// so no path sends what another would hide.
#pragma once

#include <string>
#include <string_view>

namespace base {

inline constexpr std::string_view kRedactedLine = "[REDACTED: sensitive content]";

// Each line naming api_key, secret, password, token, private_key or
// credential in any letter case becomes the marker, and a PEM block
// ("-----BEGIN …" to its "-----END …" line, or to the end) becomes one
// marker line. Lines end at "\n" (a "\r" before it is dropped; a final
// line break opens no further line) and are joined with "\n".
std::string redact_secret_lines(std::string_view text);

}  // namespace base
