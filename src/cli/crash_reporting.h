// Crash reporting and the panic hook.
//
// Reports go to a Sentry-protocol service only when CV_SENTRY_DSN names one:
// the built-in DSN is empty, so nothing leaves the machine unless the user
// sets the variable. The panic hook turns a fault caused by a closed output
// pipe into a quiet exit with status 0 and hands every other fault on.
#pragma once

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/panic.h"

namespace main {

// Owned by the main body for the whole run; destroying it closes the
// client, which sends what is queued within the shutdown time-out.
class CrashReportGuard {
 public:
  virtual ~CrashReportGuard() = default;
};

std::unique_ptr<CrashReportGuard> init_crash_reporting();

// Installed over `successor` (the hook in force before it).
void panic_hook(const base::PanicInfo& info, const base::PanicHook& successor);

// The breadcrumb filter: drops the query part of a "url" entry.
nlohmann::json strip_url_query(nlohmann::json breadcrumb);

}  // namespace main
