// The project's own TypeScript type check, for the writing tools that must
// prove a rewrite still compiles: the checker is the project's
// node_modules/.bin/tsc (else a `tsc` on PATH), run when the project root
// holds a tsconfig.json, with nothing emitted and no build-info file
// written. Errors are compared by file, code and message, not by position,
// because the rewrite itself moves lines.
//
// Runs a child process; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace handlers_refactor {

struct TypeCheckRun {
  bool ran = false;              // false: no checker configured, or it could not finish
  std::string reason;            // why it did not run, when it did not
  std::vector<std::string> errors;  // "file(line,col): error TSnnnn: message" lines
};

// The checker program for the project, when the project configures one.
std::optional<std::string> type_checker_for(const std::filesystem::path& root);

// Runs the checker over the whole project (an answer even when it reports
// errors; `ran` is false only when it could not run or timed out).
TypeCheckRun run_type_check(const std::filesystem::path& root, const std::string& checker);

// The error lines of `after` that `before` does not account for, compared
// without their positions, in the order of `after`.
std::vector<std::string> new_type_errors(const std::vector<std::string>& before, const std::vector<std::string>& after);

}  // namespace handlers_refactor
