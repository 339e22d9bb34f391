// See enroll.h.
#include "remote/enroll.h"

#include <cstdlib>
#include <system_error>

#include "base/atomic_file.h"
#include "base/env_switch.h"
#include "base/output.h"
#include "base/text.h"

#ifndef CVN_BUILTIN_REMOTE_API_BASE
#define CVN_BUILTIN_REMOTE_API_BASE ""
#endif
#ifndef CVN_BUILTIN_REMOTE_CONSOLE_HOST
#define CVN_BUILTIN_REMOTE_CONSOLE_HOST ""
#endif

namespace enroll {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> env_unicode(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::optional<fs::path> marker_path() { return remote::enrollment_marker_path(); }

std::optional<remote::EnrollmentMarker> load_marker() {
  auto path = marker_path();
  if (!path) return std::nullopt;
  return remote::load_enrollment_marker(*path);
}

base::Status write_marker(const remote::EnrollmentMarker& marker) {
  auto path = marker_path();
  if (auto written = remote::write_enrollment_marker(path, marker); !written) return written;
  // The folder is already 0700; the file itself is the user's alone too.
  std::error_code ec;
  fs::permissions(*path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (ec) return base::fail("setting the mode of {}: {}", path->string(), ec.message());
  return {};
}

base::Status remove_marker() {
  auto path = marker_path();
  if (!path) return {};
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*path, ec))) return {};
  if (!fs::remove(*path, ec) && ec) return base::fail("removing {}: {}", path->string(), ec.message());
  return {};
}

std::optional<std::string> api_base() {
  if (auto value = env_unicode("CV_REMOTE_API_BASE"); value && !base::trim_white_space(*value).empty())
    return value;
  std::string built_in = CVN_BUILTIN_REMOTE_API_BASE;
  if (base::trim_white_space(built_in).empty()) return std::nullopt;
  return built_in;
}

std::string enroll_endpoint(std::string_view base) { return std::string(base) + "/remote/enroll"; }

bool is_read_only(const remote::EnrollmentMarker& marker) {
  if (marker.read_only) return true;
  return util::env_is_truthy("CV_REMOTE_READONLY");
}

std::string status_text() {
  auto marker = load_marker();
  if (!marker) return "not enrolled\nRun `cvn remote enable` to opt this machine in.\n";
  std::string text = "enrolled\n";
  text += "  device_fp:   " + marker->device_fp + "\n";
  text += "  enrolled_at: " + marker->enrolled_at + "\n";
  text += "  api_url:     " + marker->api_url + "\n";
  text += "  marker:      " + marker_path()->string() + "\n";
  return text;
}

void status_report() { base::write_stdout(status_text()); }

std::string device_fingerprint() {
  auto user = env_unicode("USER");
  if (!user) user = env_unicode("USERNAME");
  auto host = env_unicode("HOSTNAME");
  if (!host) host = env_unicode("COMPUTERNAME");
  if (!host) {
    if (auto file = base::read_file("/etc/hostname"))
      host = std::string(base::trim_white_space(*file));
  }
  return user.value_or("") + "@" + host.value_or("");
}

std::string url_host(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (rest.starts_with('[')) {
    auto close = rest.find(']');
    return std::string(rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

std::string console_site_host(std::string_view api_base) {
  std::string configured = CVN_BUILTIN_REMOTE_CONSOLE_HOST;
  if (!base::trim_white_space(configured).empty()) return configured;
  return url_host(api_base);
}

std::string disclosure(bool read_only, std::string_view site_host, std::string_view api_host) {
  std::string text = "This will let your ";
  text += site_host;
  text += read_only ? " dashboard READ your code graph and run read-only analysis on this machine (no shell, "
                      "no file edits) when you start a `cvn` daemon."
                    : " dashboard run shell commands on this machine when you start a `cvn` daemon.";
  text += " This is OFF by default; enabling it sends a single enrollment record to ";
  text += api_host;
  text += " and writes ~/.cvn/remote/enrolled.json. Run `cvn remote disable` to turn it off. Continue? [y/N]";
  return text;
}

}  // namespace enroll

namespace agent {

std::string ws_url(std::string_view api_base) {
  std::string url(api_base);
  while (url.ends_with('/')) url.pop_back();
  enroll::replace_all(url, "https://", "wss://");
  enroll::replace_all(url, "http://", "wss://");
  return url + "/remote/agent";
}

}  // namespace agent
