// See type_check.h.
#include "tools/refactor/type_check.h"

#include <map>
#include <system_error>

#include "base/process.h"
#include "base/regex.h"
#include "base/text.h"

namespace handlers_refactor {

namespace fs = std::filesystem;

namespace {

// An error line without its "(line,col)": the same fault after lines moved.
std::string position_free(const std::string& line) {
  // "src/a.ts(3,7): error TS2304: x" becomes "src/a.ts: error TS2304: x". A line of another shape,
  // such as an error without a file, is returned unchanged and compared whole.
  static const auto position = base::Regex::compile(R"(^(.*?)\(\d+,\d+\)(: error TS\d+:.*)$)");
  if (position)
    if (auto match = position->full_match(line)) return std::string(match->group(1)) + std::string(match->group(2));
  return line;
}

}  // namespace

// The project's own compiler is preferred to one on the PATH. None means there is nothing to check
// with: either no tsconfig.json at the root or no tsc that can be run.
std::optional<std::string> type_checker_for(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_regular_file(root / "tsconfig.json", ec)) return std::nullopt;
  const fs::path local = root / "node_modules" / ".bin" / "tsc";
  if (base::program_on_path(local.string())) return local.string();
  if (base::program_on_path("tsc")) return std::string("tsc");
  return std::nullopt;
}

TypeCheckRun run_type_check(const fs::path& root, const std::string& checker) {
  base::ProcessRequest request;
  // No emit and no incremental build-info file: the check writes nothing
  // into the project.
  request.argv = {checker, "--noEmit", "--pretty", "false", "--incremental", "false", "-p",
                  (root / "tsconfig.json").string()};
  request.cwd = root;
  request.timeout = std::chrono::seconds(180);
  TypeCheckRun run;
  auto output = base::run_process(request);
  if (!output) {
    run.reason = "could not start " + checker + ": " + output.error().one_line();
    return run;
  }
  // Tested before the output is read, because errors from an interrupted run would be an
  // incomplete list.
  if (output->timed_out) {
    run.reason = checker + " did not finish within 180 s";
    return run;
  }
  run.ran = true;
  // Errors tied to a position contain ": error TS", while those about the whole project start with
  // "error TS". Other lines, such as indented details, are dropped.
  for (std::string_view line : base::split_lines(output->stdout_text))
    if (line.find(": error TS") != std::string_view::npos || line.starts_with("error TS"))
      run.errors.emplace_back(line);
  // A failed run that names no error (a crash, a bad configuration) proves
  // nothing either way.
  if (output->exit_code != 0 && run.errors.empty()) {
    // A non-zero exit with errors listed is an ordinary result and keeps ran true; only one
    // without them is withdrawn here.
    run.ran = false;
    run.reason = checker + " failed without reporting errors: " +
                 std::string(base::trim_white_space(output->stderr_text.empty() ? output->stdout_text
                                                                               : output->stderr_text));
  }
  return run;
}

std::vector<std::string> new_type_errors(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  // Counts rather than a set, so an extra copy of a known error is noticed: two equal lines before
  // and three after leave one added.
  std::map<std::string, int> known;
  for (const std::string& line : before) ++known[position_free(line)];
  std::vector<std::string> added;
  for (const std::string& line : after) {
    // An error unseen before is inserted with a count of zero and so goes straight to added. The
    // line is stored with its position, which tells the reader where it is now.
    int& left = known[position_free(line)];
    if (left > 0) --left;
    else added.push_back(line);
  }
  return added;
}

}  // namespace handlers_refactor
