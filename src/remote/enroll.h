// The machine's opt-in to the web console: the marker operations, the API
// base, the read-only decision, the status text and the texts that
// `cvn remote enable` shows. Nothing here talks to the network.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "remote/enrollment_marker_record.h"

namespace enroll {

std::optional<std::filesystem::path> marker_path();
std::optional<remote::EnrollmentMarker> load_marker();
// The marker file is private (0600) in private folders (0700).
base::Status write_marker(const remote::EnrollmentMarker& marker);
// A missing home folder or file is success, so disabling twice succeeds.
base::Status remove_marker();

// CV_REMOTE_API_BASE when it holds more than white space (returned
// untrimmed), else the build's built-in endpoint; none when neither is set,
// so an unconfigured build never sends anything anywhere.
std::optional<std::string> api_base();
// "{base}/remote/enroll".
std::string enroll_endpoint(std::string_view base);

// Asked afresh per decision: the marker's flag, else CV_REMOTE_READONLY.
bool is_read_only(const remote::EnrollmentMarker& marker);

// The two or five lines of `cvn remote status`.
std::string status_text();
void status_report();

// "{user}@{host}" from USER/USERNAME and HOSTNAME/COMPUTERNAME//etc/hostname.
std::string device_fingerprint();

// The host of an URL ("https://a.b:9/x" gives "a.b"); the text itself when
// it has no scheme.
std::string url_host(std::string_view url);
// The console site's host: the build setting CVN_BUILTIN_REMOTE_CONSOLE_HOST
// when given, else the API base's host.
std::string console_site_host(std::string_view api_base);
// The one-line disclosure shown before enrolling.
std::string disclosure(bool read_only, std::string_view site_host, std::string_view api_host);

}  // namespace enroll

namespace agent {

// The websocket address of the agent endpoint derived from an API base.
std::string ws_url(std::string_view api_base);

}  // namespace agent
