// See remote_command.h.
#include "dispatch/remote_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/json_text.h"
#include "base/process_exit.h"
#include "base/output.h"
#include "base/text.h"
#include "dispatch/not_built.h"
#include "records/date_time.h"
#include "memory/signal_cli.h"
#include "remote/enroll.h"
#include "remote/enroll_http.h"

namespace dispatch {
namespace {

constexpr std::string_view kNoEndpoint = "no remote console endpoint configured — set CV_REMOTE_API_BASE";

nlohmann::json body_object(const std::string& body) {
  auto value = base::parse_json_or_discarded(body);
  return value.is_object() ? value : nlohmann::json::object();
}

std::string string_member(const nlohmann::json& object, const char* name, std::string fallback) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

[[noreturn]] void abort_enable() {
  base::write_stderr("Aborted. No marker written, no enrollment sent.\n");
  std::fflush(nullptr);
  base::exit_process(1);
}

// The typed consent: "y" or "yes" in any case, surrounding blanks ignored.
base::Status ask_consent() {
  base::write_stdout("> ");
  std::fflush(stdout);
  std::string line;
  if (!std::getline(std::cin, line)) {
    if (std::cin.bad()) return base::fail("reading standard input failed");
    abort_enable();
  }
  std::string answer(base::trim_white_space(line));
  for (char& c : answer)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (answer != "y" && answer != "yes") abort_enable();
  return {};
}

base::Status run_enable(const cli::remote::Enable& enable) {
  if (!enable.yes && isatty(STDIN_FILENO) == 0)
    return base::fail("stdin is not a TTY — re-run with `cvn remote enable --yes` if you really mean it");
  // An unconfigured build has nowhere to enroll: say so before promising
  // anything in the disclosure.
  auto base = enroll::api_base();
  if (!base) return base::fail(std::string(kNoEndpoint));

  const std::string api_host = enroll::url_host(*base);
  base::write_stdout("\n" + enroll::disclosure(enable.read_only, enroll::console_site_host(*base), api_host) +
                     "\n\n");
  if (!enable.yes) {
    if (auto consent = ask_consent(); !consent) return consent;
  }

  const std::string device_fp = enroll::device_fingerprint();
  const std::string endpoint = enroll::enroll_endpoint(*base);
  auto answer = enroll::send_enrollment(enroll::EnrollMethod::Post, endpoint, device_fp);
  if (!answer) return base::fail("could not reach {}: {}", endpoint, answer.error().message());
  const nlohmann::json body = body_object(answer->body);
  if (answer->status < 200 || answer->status > 299)
    return base::fail("server rejected enrollment ({}): {}", enroll::status_with_reason(answer->status),
                      string_member(body, "error", "unknown error"));

  remote::EnrollmentMarker marker{
      .enrolled_at = string_member(body, "enrolled_at", records::DateTime::now().to_rfc3339()),
      .device_fp = device_fp,
      .api_url = *base,
      .read_only = enable.read_only,
  };
  if (auto written = enroll::write_marker(marker); !written) return written;

  base::write_stdout(fmt::format(
      "\nRemote console enabled for {}.\nEnrolled at: {}\nMarker: {}\n\nThe agent will connect the next time a "
      "`cvn` daemon starts.\nRun `cvn remote disable` to turn it off.\n",
      device_fp, marker.enrolled_at, enroll::marker_path()->string()));
  return {};
}

base::Status run_disable() {
  if (auto base = enroll::api_base(); !base) {
    base::write_stderr("Warning: no remote console endpoint configured. Removing local marker anyway.\n");
  } else {
    const std::string endpoint = enroll::enroll_endpoint(*base);
    auto answer = enroll::send_enrollment(enroll::EnrollMethod::Delete, endpoint, enroll::device_fingerprint());
    if (!answer)
      base::write_stderr(fmt::format("Warning: could not reach {}: {}. Removing local marker anyway.\n", endpoint,
                                     answer.error().message()));
    else if (answer->status < 200 || answer->status > 299)
      base::write_stderr(fmt::format("Warning: server returned {} while un-enrolling. Removing local marker anyway.\n",
                                     enroll::status_with_reason(answer->status)));
    else
      base::write_stdout("Server enrollment removed.\n");
  }
  if (auto removed = enroll::remove_marker(); !removed) return removed;
  base::write_stdout("Remote console disabled. Marker removed.\n");
  return {};
}

struct RemoteArms {
  base::Status operator()(const cli::remote::Enable& enable) const { return run_enable(enable); }
  base::Status operator()(const cli::remote::Disable&) const { return run_disable(); }
  base::Status operator()(const cli::remote::Status&) const {
    enroll::status_report();
    return {};
  }
  // get, set, clear and test: the memory remote.
  template <typename Memory>
  base::Status operator()(const Memory& command) const {
    return signal_cli::remote_command(command);
  }
};

}  // namespace

base::Status run_remote(const cli::RemoteCommand& command) { return std::visit(RemoteArms{}, command); }

}  // namespace dispatch
