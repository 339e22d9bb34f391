// See startup_update_check.h.
#include "integration/startup_update_check.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/output.h"
#include "base/program_version.h"
#include "integration/npm_registry.h"
#include "integration/self_update.h"
#include "memory/http_client.h"
#include "workspace/check_cache_record.h"
#include "workspace/update_check.h"

namespace update_check {

namespace {

// A clock set before 1970 gives a negative count, which is returned as 0, so the time stored in
// the cache and the one checked against it are not below zero.
std::int64_t now_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : seconds;
}

// Strictly above: a version that parses equal to the running one is not newer, so it brings
// neither notice nor question.
bool is_newer(std::string_view version) {
  return parse_version(version) > parse_version(base::kProgramVersion);
}

// Asks the registry and remembers a usable answer; none on any failure,
// which leaves the cache as it was so the next start-up tries again.
std::optional<std::string> ask_registry(std::chrono::milliseconds timeout,
                                        const std::optional<std::filesystem::path>& cache_file) {
  auto answer = http_client::send({.method = "GET", .url = latest_release_url(), .timeout = timeout});
  if (!answer) return std::nullopt;
  auto version = version_from_registry(answer->body);
  if (!version) return std::nullopt;
  (void)integration::save_check_cache(cache_file, {now_seconds(), *version});
  return version;
}

}  // namespace

void announce_if_newer(std::string_view version) {
  if (!is_newer(version)) return;
  base::eprint("[corvane] v{} is available (you have v{}). Run `cvn update`.\n", version, base::kProgramVersion);
}

void foreground_check() {
  // The question goes to standard error and the answer comes from standard input, so both must be
  // terminals; with either redirected, even the cached version is not announced.
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDERR_FILENO) == 0) return;
  const auto cache_file = integration::check_cache_path();
  const integration::CheckCache cache = integration::load_check_cache(cache_file);
  if (!integration::check_is_due(cache, now_seconds())) {
    if (!cache.latest_seen.empty()) announce_if_newer(cache.latest_seen);
    return;
  }
  // The answer is cached before the user is asked, so after a refusal later start-ups show just
  // the one-line notice until the check is due again.
  const auto version = ask_registry(kForegroundTimeout, cache_file);
  if (!version || !is_newer(*version)) return;

  base::eprint("[corvane] v{} is available (you have v{}). Install now? [y/N] ", *version, base::kProgramVersion);
  auto answer = read_answer_line();
  if (!answer) return;
  // Whatever else read_answer_line returns counts as a refusal, in keeping with the capital N of
  // the prompt.
  if (*answer == "y" || *answer == "yes") {
    // A failed update is reported and the function returns normally, so start-up can carry on with
    // the running version.
    if (auto updated = run_self_update(true); updated) {
      base::eprint("[corvane] Re-run your command to use v{}.\n", *version);
      // The command the user typed belongs to the old release: it does not run.
      std::exit(0);
    } else {
      base::eprint("[corvane] Update failed: {}\n", updated.error().one_line());
    }
    return;
  }
  base::write_stderr("[corvane] Skipped. Run `cvn update` later if you change your mind.\n");
}

void background_check() {
  const auto cache_file = integration::check_cache_path();
  const integration::CheckCache cache = integration::load_check_cache(cache_file);
  if (!integration::check_is_due(cache, now_seconds())) {
    announce_if_newer(cache.latest_seen);
    return;
  }
  // A failed request prints nothing here, not even the version seen earlier; the cache stays due,
  // so the next start-up asks again.
  if (const auto version = ask_registry(kBackgroundTimeout, cache_file)) announce_if_newer(*version);
}

}  // namespace update_check
