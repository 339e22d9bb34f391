// See self_update.h.
#include "integration/self_update.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/process.h"
#include "base/program_version.h"
#include "base/text.h"
#include "integration/hooks_command.h"
#include "integration/npm_registry.h"
#include "integration/project_hooks.h"
#include "integration/sri_integrity.h"
#include "memory/http_client.h"
#include "workspace/current_exe_path.h"
#include "workspace/update_check.h"

namespace update_check {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kMetadataTimeout{10};
constexpr std::chrono::seconds kTarballTimeout{120};
constexpr std::chrono::seconds kTarTimeout{120};

base::Error with_cause(std::string message, const base::Error& cause) { return cause.context(std::move(message)); }

// The work folder: made by mkdtemp (a fresh name, mode 0700, so no other
// user can plant or swap files in it) and removed with everything in it
// on every way out of the update.
class WorkFolder {
 public:
  static base::Result<WorkFolder> create() {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    std::string pattern = (temp / "cvn-update-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      return std::unexpected(with_cause("create work dir failed", base::Error(std::strerror(errno))));
    return WorkFolder(pattern);
  }
  WorkFolder(WorkFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  WorkFolder& operator=(WorkFolder&&) = delete;
  ~WorkFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit WorkFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

}  // namespace

base::Result<std::string> read_answer_line() {
  std::string line;
  char c = 0;
  while (true) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail("read failed");
    }
    if (c == '\n') break;
    line += c;
  }
  return base::ascii_lower(base::trim_white_space(line));
}

base::Status run_self_update(bool skip_confirmation) {
  base::print("Current: cvn {}\n", base::kProgramVersion);
  base::write_stdout("Checking npm registry ... ");

  // Registries and their mirrors may answer any of these with a redirect
  // (a tarball handed to a content server); the tarball is judged by its
  // digest wherever it came from.
  auto latest_answer = http_client::get_following_redirects({.url = latest_release_url(), .timeout = kMetadataTimeout});
  if (!latest_answer) {
    base::write_stdout("\n");
    return std::unexpected(with_cause("could not reach npm registry", latest_answer.error()));
  }
  const nlohmann::json latest_json = base::parse_json_or_discarded(latest_answer->body);
  if (latest_json.is_discarded()) {
    base::write_stdout("\n");
    return base::fail("invalid JSON from npm registry");
  }
  if (!latest_json.is_object() || !latest_json.contains("version") || !latest_json["version"].is_string()) {
    base::write_stdout("\n");
    return base::fail("npm registry response missing `version`");
  }
  const std::string latest = latest_json["version"].get<std::string>();
  base::print("{}\n", latest);

  if (parse_version(latest) <= parse_version(base::kProgramVersion)) {
    base::write_stdout("Already up to date.\n");
    return {};
  }
  // The version goes into the next address: a text that could change the
  // path or the query is not a version.
  if (!is_address_safe_version(latest)) return base::fail("npm registry returned an unusable version `{}`", latest);
  if (platform_package().empty()) return base::fail("no release package is published for this platform");

  if (!skip_confirmation) {
    if (::isatty(STDIN_FILENO) == 0) return base::fail("non-interactive shell — pass --yes to apply");
    base::print("Install cvn {}? [Y/n] ", latest);
      auto answer = read_answer_line();
    if (!answer) return std::unexpected(answer.error());
    if (!answer->empty() && *answer != "y" && *answer != "yes") {
      base::write_stdout("Cancelled.\n");
      return {};
    }
  }

  auto metadata_answer =
      http_client::get_following_redirects({.url = platform_metadata_url(latest), .timeout = kMetadataTimeout});
  if (!metadata_answer)
    return base::fail("npm registry fetch failed: {}", metadata_answer.error().one_line());
  const nlohmann::json metadata = base::parse_json_or_discarded(metadata_answer->body);
  if (metadata.is_discarded()) return base::fail("invalid JSON from npm registry (package)");
  const auto tarball_at = nlohmann::json::json_pointer("/dist/tarball");
  if (!metadata.contains(tarball_at) || !metadata[tarball_at].is_string())
    return base::fail("npm metadata missing dist.tarball");
  const std::string tarball_url = metadata[tarball_at].get<std::string>();
  const auto integrity_at = nlohmann::json::json_pointer("/dist/integrity");
  if (!metadata.contains(integrity_at) || !metadata[integrity_at].is_string())
    return base::fail("npm metadata missing dist.integrity — refusing to install an unverified tarball");
  const std::string integrity = metadata[integrity_at].get<std::string>();

  base::print("Downloading {} ...\n", tarball_url);
  auto tarball = http_client::get_following_redirects({.url = tarball_url, .timeout = kTarballTimeout});
  if (!tarball)
    return base::fail("download failed: {}", tarball.error().one_line());
  if (!matches_integrity(tarball->body, integrity))
    return base::fail("tarball failed verification: its sha512 does not match the registry's dist.integrity");

  auto work = WorkFolder::create();
  if (!work) return std::unexpected(work.error());
  const fs::path archive = work->path() / "pkg.tgz";
  if (auto written = base::write_file_atomically(archive, tarball->body, {.mode = fs::perms::owner_read |
                                                                                  fs::perms::owner_write,
                                                                          .create_parents = false});
      !written)
    return std::unexpected(with_cause("write tarball failed", written.error()));

  auto tar = base::run_process(
      {.argv = {"tar", "xzf", archive.string(), "-C", work->path().string()}, .timeout = kTarTimeout});
  if (!tar) return std::unexpected(with_cause("tar extraction failed", tar.error()));
  if (tar->timed_out) return base::fail("tar extraction failed: timed out");
  if (tar->exit_code != 0) return base::fail("tar exited with status {}", tar->exit_code);

  const fs::path new_binary = work->path() / "package" / "bin" / "cvn";
  struct stat info {};
  if (::lstat(new_binary.c_str(), &info) != 0)
    return base::fail("cvn binary not found inside npm tarball at {}", new_binary.string());
  // A link could point anywhere on this machine; only the file itself is
  // the release.
  if (!S_ISREG(info.st_mode))
    return base::fail("cvn binary inside npm tarball is not a regular file: {}", new_binary.string());

  const auto exe = hooks::resolved_exe_path();
  if (!exe) return base::fail("could not locate current exe");
  auto content = base::read_file(new_binary);
  if (!content) return std::unexpected(with_cause("could not read the new binary", content.error()));
  const fs::perms executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
  if (auto replaced = base::write_file_atomically(*exe, *content, {.mode = executable, .create_parents = false});
      !replaced)
    return std::unexpected(
        with_cause("could not replace " + exe->string() + " — check write permission", replaced.error()));

  base::print("✓ Updated to cvn {}\n", latest);
  base::eprint("  Restart Claude Code (or any MCP client) to activate cvn {}.\n", latest);

  // Hook entries name this executable and follow the release's layout:
  // re-apply them so they match what was just installed.
  if (hooks::global_hooks_present()) {
    if (auto refreshed = hooks::run_hooks_command(false, false); !refreshed)
      base::eprint("  Warning: could not re-apply hooks: {}\n", refreshed.error().one_line());
    else
      base::write_stdout("  Memory hooks refreshed (cvn hooks).\n");
  }
  return {};
}

}  // namespace update_check
