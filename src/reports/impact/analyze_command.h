// The flow of `cvn analyze --pr` once the dispatcher has read its options:
// preflight, the two changed-line maps, the project's graph brought up to
// date, the report built and printed on standard output (JSON or
// Markdown). The exit status never encodes the findings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace analyze {

struct PrReportRequest {
  std::filesystem::path project = ".";
  std::string base;  // already defaulted by the dispatcher
  std::string head = "HEAD";
  bool markdown = false;
  std::uint64_t max_callers = 5;
  std::uint32_t impact_depth = 2;
};

base::Status run_pr_report(const PrReportRequest& request);

}  // namespace analyze
