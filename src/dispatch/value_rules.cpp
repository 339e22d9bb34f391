/*
 * Collects small decisions as free functions that keep no state between calls. Functions that may
 * find nothing return an empty optional, and several also accept one, so a missing value passes
 * through a chain of calls without checks in between. Failures of git, standard input or the file
 * system mostly turn into a fallback or an empty result; only the report format gives an error
 * with a message.
 */
#include "dispatch/value_rules.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/text.h"
#include "base/unicode_lower.h"

namespace {

}  // namespace

namespace main {
namespace {

// Applies to each git run, so trying two refs can take up to twice this long.
constexpr auto kGitTimeout = std::chrono::seconds(15);

bool git_resolves(const std::filesystem::path& dir, const std::string& ref) {
  // The arguments go as a list and the prompt is switched off, so git does not stop to ask for
  // credentials on the terminal.
  auto output = base::run_process({.argv = {"git", "rev-parse", "--verify", ref},
                                   .cwd = dir,
                                   .set_env = {{"GIT_TERMINAL_PROMPT", "0"}},
                                   .timeout = kGitTimeout});
  return output && output->success();
}

// Collects pieces until read() reports the end with 0; 100 KiB of input needs at least two rounds
// of the 64 KiB buffer.
std::optional<std::string> read_all_stdin() {
  std::string text;
  std::array<char, 64 * 1024> buffer;
  while (true) {
    ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n == 0) return text;
    if (n < 0) {
      // A signal that interrupts the read is no failure, so it is tried again; another error drops
      // the text gathered so far, so partial JSON is never returned.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buffer.data(), static_cast<size_t>(n));
  }
}

}  // namespace

base::Result<ReportFormat> parse_report_format(std::string_view value) {
  std::string lowered = base::to_lower_unicode(value);
  if (lowered == "json") return ReportFormat::Json;
  if (lowered == "markdown" || lowered == "md") return ReportFormat::Markdown;
  return base::fail("unknown --format `{}` (expected json or markdown)", lowered);
}

std::string default_base_ref(const std::filesystem::path& project_dir) {
  // The order decides when both refs exist: `origin/main` wins.
  for (const char* ref : {"origin/main", "origin/master"})
    if (git_resolves(project_dir, ref)) return ref;
  // Returned without asking git, so the caller may get a ref that does not resolve, as in a
  // repository with a single commit.
  return "HEAD~1";
}

std::string normalize_backend_name(std::string_view value) {
  if (value == "shared" || value == "server") return "falkor";
  if (value == "local" || value == "embedded") return "datalog";
  // Unknown names are not rejected here, and `falkor` and `datalog` come back as they are, so
  // normalising twice changes nothing.
  return std::string(value);
}

std::optional<std::filesystem::path> cwd_from_json_text(std::string_view text) {
  if (base::trim(text).empty()) return std::nullopt;
  auto json = base::parse_json_or_discarded(text);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  if (auto workspace = json.find("workspace"); workspace != json.end() && workspace->is_object()) {
    // A wrong type falls through to `cwd`: {"workspace":{"current_dir":7},"cwd":"/a"} gives /a. An
    // empty string is still a string and is returned as an empty path.
    if (auto dir = workspace->find("current_dir"); dir != workspace->end() && dir->is_string())
      return std::filesystem::path(dir->get<std::string>());
  }
  if (auto cwd = json.find("cwd"); cwd != json.end() && cwd->is_string())
    return std::filesystem::path(cwd->get<std::string>());
  return std::nullopt;
}

std::optional<std::filesystem::path> cwd_from_stdin_json() {
  // Must come before the read, which would otherwise wait for someone to type.
  if (::isatty(STDIN_FILENO)) return std::nullopt;
  auto text = read_all_stdin();
  if (!text) return std::nullopt;
  return cwd_from_json_text(*text);
}

ProjectFileLookup locate_project_file(const std::filesystem::path& root, const std::string& name,
                                      const std::string& legacy_name) {
  // The error code overload keeps exists() from throwing; a path that cannot be checked counts as
  // absent.
  std::error_code ec;
  if (std::filesystem::exists(root / name, ec)) return {true, name};
  if (std::filesystem::exists(root / legacy_name, ec)) return {true, legacy_name};
  return {false, name};
}

std::filesystem::path cwd_or_dot() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : cwd;
}

std::optional<std::string> trimmed_text(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  // Blank text becomes an empty string, not none, so callers can still tell it from an absent
  // value.
  return std::string(base::trim(*text));
}

std::optional<std::string> memory_server_token(std::optional<std::string> option) {
  // An option given as an empty string still wins over the environment.
  if (option) return option;
  const char* value = std::getenv("CV_MEMOS_SERVER_TOKEN");
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<base::ProcessOutput> successful_output(base::Result<base::ProcessOutput> output) {
  if (!output || !output->success()) return std::nullopt;
  return std::move(*output);
}

std::optional<std::string> lossy_trimmed_stdout(std::optional<base::ProcessOutput> output) {
  if (!output) return std::nullopt;
  // Trimming has to precede branch_or_none, which compares exactly: "HEAD\n" becomes "HEAD" and
  // then none, while "main\n" becomes "main".
  return std::string(base::trim(base::lossy_utf8(output->stdout_text)));
}

std::optional<std::string> branch_or_none(std::optional<std::string> ref_name) {
  if (!ref_name || ref_name->empty() || *ref_name == "HEAD") return std::nullopt;
  return ref_name;
}

std::string embed_index_report_text(const EmbedIndexReport& report) {
  std::string text = fmt::format("Embedded {} symbols with `{}`; {} unchanged, {} failed", report.embedded,
                                 report.model, report.unchanged, report.failed);
  // With 0 embedded and 3 failed the recorded error is added on a second line; with 5 embedded and
  // 3 failed only the counts show.
  if (report.embedded == 0 && report.failed > 0 && report.first_error)
    text += fmt::format("\n⚠ embedding provider unreachable: {}", *report.first_error);
  return text;
}

std::string project_not_found_text(std::string_view name) {
  return fmt::format("Project '{}' not found. Run 'cvn list' to see known projects.", name);
}

// The hint about `cvn watch` is added for every cause; nothing here checks whether a watcher is
// running.
std::string graph_open_failed_text(std::string_view cause) {
  return fmt::format(
      "Could not open project graph: {}\n\nIf `cvn watch` is running on this project, stop it first — the local "
      "graph file is held by the watcher process.",
      cause);
}

std::string embed_task_panicked_text(std::string_view cause) { return fmt::format("embed task panicked: {}", cause); }

std::string console_unreachable_text(std::string_view address, std::string_view cause) {
  return fmt::format("could not reach {}: {}", address, cause);
}

std::string session_start_failed_text(std::string_view cause) {
  return fmt::format("Failed to start session: {}", cause);
}

std::string opinion_submit_failed_text(std::string_view cause) {
  return fmt::format("Failed to submit opinion: {}", cause);
}

std::string lock_error_text(std::string_view cause) { return fmt::format("Lock error: {}", cause); }

}  // namespace main

namespace diagrams_ai {

// The slashes around folder markers make whole folder names match, so `/src/latest/a.ts` is not
// taken for `/test/`.
bool is_production_symbol(std::string_view file_path, std::string_view name) {
  static constexpr std::array<std::string_view, 8> kPathMarkers{"/test/",       "/tests/", ".test.",   ".spec.",
                                                                "/benchmarks/", "/bench/", "/vendor/", "/node_modules/"};
  std::string path = base::ascii_lower(file_path);
  for (std::string_view marker : kPathMarkers)
    if (path.find(marker) != std::string::npos) return false;
  // Reached only when the path has no marker. The underscore matters: `Test_parse` is excluded,
  // `testimony` is kept.
  std::string lowered = base::ascii_lower(name);
  return !lowered.starts_with("test_") && !lowered.ends_with("_test");
}

}  // namespace diagrams_ai
