// Crash reporting and the panic hook.
//
// Reports go to a Sentry-protocol service only when CV_SENTRY_DSN names one:
// the built-in DSN is a build setting (CVN_BUILTIN_SENTRY_DSN) whose default
// is empty, so nothing leaves the machine unless the user sets the variable.
// A value that is not a valid DSN leaves reporting off without a word; it
// never stops the program from starting. The panic hook turns a fault
// caused by a closed output pipe into a quiet exit with status 0 and hands
// every other fault on.
//
// init_crash_reporting and the guard's destruction belong to the main
// thread; add_crash_breadcrumb and the hooks may run on any thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/panic.h"
#include "cli/crash_report_client.h"

namespace main {

// Owned by the main body for the whole run; destroying it closes the
// client, which sends what is queued within the shutdown time-out.
class CrashReportGuard {
 public:
  virtual ~CrashReportGuard() = default;
};

// Reads CV_SENTRY_DSN and CV_ENV. When reporting is on, installs the
// client's panic capture as the process's panic hook (its successor is the
// hook in force before, normally the standard panic message) and starts
// the background sender; returns no guard when reporting is off.
std::unique_ptr<CrashReportGuard> init_crash_reporting();

// Installed over `successor` (the hook in force before it).
void panic_hook(const base::PanicInfo& info, const base::PanicHook& successor);

// The breadcrumb filter: drops the query part of a "url" entry.
nlohmann::json strip_url_query(nlohmann::json breadcrumb);

// Records a breadcrumb with the running client; does nothing when
// reporting is off. Every breadcrumb passes strip_url_query and the secret
// scrubbing before it is kept.
void add_crash_breadcrumb(nlohmann::json breadcrumb);

// Sends one error-level message event with tags and extra values (text,
// integer or boolean) through the running client, and waits up to the
// shutdown time-out for it to go out, so a short-lived process does not end
// before its report; does nothing when reporting is off.
void report_error_message(std::string_view message, const std::map<std::string, std::string>& tags,
                          const nlohmann::json& extra);

// The steps of the set-up, exposed so they can be tested alone.
std::string_view built_in_sentry_dsn();
// The DSN text to use, or nothing when reporting is off: `env_value` (the
// variable, when set and valid text) replaces `built_in`; a value that is
// blank or exactly "0" turns reporting off.
std::optional<std::string> chosen_sentry_dsn(std::optional<std::string_view> env_value, std::string_view built_in);
// The client settings for a parsed DSN; `cv_env` is CV_ENV when set.
crash_report::ClientOptions crash_report_options(crash_report::SentryDsn dsn, std::optional<std::string_view> cv_env);

}  // namespace main
