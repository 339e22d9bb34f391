// Small rules that several arms of the dispatcher share: how an option value
// is parsed or normalised, which default is taken when an option is absent,
// how a child's output is read, the texts of the dispatcher's own errors,
// and the text of an embedding-index run. Each rule is visible to the user,
// so each lives here once.
//
// Everything here is a pure function except where noted (git, the current
// folder, standard input, the environment, the file system).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/process.h"

namespace main {

// Option values and defaults.

enum class ReportFormat { Json, Markdown };

// The `--format` of `cvn analyze`, lower-cased (Unicode): "json", or
// "markdown"/"md"; anything else is an error naming the lower-cased value.
base::Result<ReportFormat> parse_report_format(std::string_view value);

// The base ref of `cvn analyze` without `--base`: "origin/main" when git
// resolves it in `project_dir`, else "origin/master" when that resolves,
// else "HEAD~1" (also when git cannot run). Runs git.
std::string default_base_ref(const std::filesystem::path& project_dir);

// The `--backend` of `cvn init`: "shared"/"server" are "falkor",
// "local"/"embedded" are "datalog" (exact, case-sensitive); anything else
// passes unchanged.
std::string normalize_backend_name(std::string_view value);

// The folder named by an agent client's session JSON: the string at
// /workspace/current_dir, else the top-level string member `cwd`; a value of
// another type counts as missing. None for blank text or text that is not
// JSON.
std::optional<std::filesystem::path> cwd_from_json_text(std::string_view text);
// The same over all of standard input; none when standard input is a
// terminal or cannot be read. Reads standard input to its end.
std::optional<std::filesystem::path> cwd_from_stdin_json();

struct ProjectFileLookup {
  bool found = false;
  std::string shown_name;
};

// (true, name) when <root>/<name> exists, else (true, legacy_name) when
// <root>/<legacy_name> exists, else (false, name). Reads the file system.
ProjectFileLookup locate_project_file(const std::filesystem::path& root, const std::string& name,
                                      const std::string& legacy_name);

// The current folder, or "." when it cannot be determined.
std::filesystem::path cwd_or_dot();

// The text without leading and trailing white space.
std::optional<std::string> trimmed_text(std::optional<std::string> text);

// The `--token` of `cvn memory-server` when given, else CV_MEMOS_SERVER_TOKEN
// when it is set and valid UTF-8, else none. Reads the environment.
std::optional<std::string> memory_server_token(std::optional<std::string> option);

// Reading a child's output. The three chain, for example for the branch of a
// checkout: branch_or_none(lossy_trimmed_stdout(successful_output(run)))

// The output only when the child ran and exited with status 0.
std::optional<base::ProcessOutput> successful_output(base::Result<base::ProcessOutput> output);
// Standard output decoded as UTF-8 (invalid bytes replaced), trimmed.
std::optional<std::string> lossy_trimmed_stdout(std::optional<base::ProcessOutput> output);
// None for an empty name or exactly "HEAD" (a detached checkout).
std::optional<std::string> branch_or_none(std::optional<std::string> ref_name);

// The result of an embedding-index run.
struct EmbedIndexReport {
  std::string model;
  // The message of the first failed batch, if any batch failed.
  std::optional<std::string> first_error;
  uint64_t embedded = 0;
  uint64_t unchanged = 0;
  uint64_t failed = 0;
  // Symbols left for a later run by a limit; not part of the text.
  uint64_t deferred = 0;
};

// "Embedded N symbols with `model`; N unchanged, N failed", followed by a
// warning line naming the provider error when nothing was embedded, something
// failed and an error was recorded.
std::string embed_index_report_text(const EmbedIndexReport& report);

// Texts of the dispatcher's own errors (printed after "Error: ").
std::string project_not_found_text(std::string_view name);
std::string graph_open_failed_text(std::string_view cause);
std::string embed_task_panicked_text(std::string_view cause);
std::string console_unreachable_text(std::string_view address, std::string_view cause);
std::string session_start_failed_text(std::string_view cause);
std::string opinion_submit_failed_text(std::string_view cause);
std::string lock_error_text(std::string_view cause);

}  // namespace main

namespace diagrams_ai {

// False for symbols of tests, benchmarks and vendored code: a file path that,
// ASCII lower-cased, contains "/test/", "/tests/", ".test.", ".spec.",
// "/benchmarks/", "/bench/", "/vendor/" or "/node_modules/", or a name that,
// ASCII lower-cased, starts with "test_" or ends with "_test".
bool is_production_symbol(std::string_view file_path, std::string_view name);

}  // namespace diagrams_ai
