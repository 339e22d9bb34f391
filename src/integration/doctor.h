// `cvn doctor`: diagnoses the wiring between coding-agent clients and this
// program for one project. Every check becomes one line (PASS, WARN, FAIL
// or SKIP, with a suggested fix); nothing is repaired. A FAIL line makes the
// command end with status 1.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace doctor {

enum class CheckStatus { Pass, Warn, Fail, Skip };

struct DoctorCheck {
  const char* name;
  CheckStatus status;
  std::string detail;
  std::optional<std::string> fix;
};

// The first `<piece>/<name>` over the non-empty pieces of PATH that is a
// regular file; none when PATH is unset or not UTF-8.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

// The Claude Code scopes ("user", "local", "project") holding a "corvane"
// server for the project, in that order.
std::vector<std::string> claude_code_scopes(const std::filesystem::path& project);

// Every check, in report order.
std::vector<DoctorCheck> run_checks(const std::filesystem::path& project);

// The whole report, as printed.
std::string format_report(const std::filesystem::path& project, const std::vector<DoctorCheck>& checks);

// Prints the report for the folder argument; true when a check failed.
bool run_doctor(const std::filesystem::path& folder);

}  // namespace doctor
