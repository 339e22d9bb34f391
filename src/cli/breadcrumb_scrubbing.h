// Keeps secrets out of crash reports. Breadcrumbs record what the program
// was doing (requests, commands), and such records tend to carry passwords
// in URLs, bearer tokens in headers and session cookies; these are replaced
// by "[Filtered]" before a breadcrumb is stored, so they never reach the
// report service in the clear.
//
// Pure functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace crash_report {

inline constexpr std::string_view kFilteredValue = "[Filtered]";

// True for names of headers, fields and query parameters that usually hold
// a credential: authorization, cookies, tokens, passwords, API keys, ...
// Case-insensitive; "-" and "_" count alike.
bool is_sensitive_name(std::string_view name);

// Scrubs free text: the user-info part of every URL ("user:pw@") is
// dropped, sensitive query parameters and "Name: value" header lines with a
// sensitive name have their values filtered.
std::string scrub_text(std::string_view text);

// Scrubs a breadcrumb: its message, and in its data map every value under
// a sensitive key (at any depth) and every string (through scrub_text).
nlohmann::json scrub_breadcrumb(nlohmann::json breadcrumb);

}  // namespace crash_report
