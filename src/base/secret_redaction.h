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

// Whether an address holds a password in its user information
// ("https://ada:pw@host/x"); a user name alone ("ssh://git@host/x") holds
// none, and neither does git's short form "git@host:x".
bool url_has_password(std::string_view url);

// The text with the password of every such address in it written as "***"
// ("https://ada:***@host/x"): a message naming an address, a git command
// line among them, shows the host and the user, never the password.
std::string hide_url_passwords(std::string_view text);

}  // namespace base
