// The stale digest cache hint; see digest_cache_check.h.
#include "index/digest_cache_check.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <chrono>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/process.h"
#include "base/state_files.h"
#include "base/text.h"

namespace indexing {

namespace fs = std::filesystem;

// Climbs from a file to the nearest folder with a digest cache and compares the hashes stored
// there with the checkout's short commit, which git is asked for once per process. A missing
// cache, text that is no JSON object or an empty commit ends in false.
const std::string& current_commit(const fs::path& folder) {
  static const std::string commit = [&] {
    base::ProcessRequest request;
    request.argv = {"git", "rev-parse", "--short", "HEAD"};
    request.cwd = folder;
    request.set_env = {{"GIT_TERMINAL_PROMPT", "0"}};
    request.timeout = std::chrono::seconds(10);
    auto output = base::run_process(request);
    // The empty string is kept like a real commit, so a failed call is not tried again.
    if (!output || !output->success()) return std::string();
    return std::string(base::trim(output->stdout_text));
  }();
  return commit;
}

bool warn_stale_digests(const fs::path& file) {
  std::error_code ec;
  fs::path digests;
  fs::path project;
  for (fs::path dir = file.parent_path();; dir = dir.parent_path()) {
    fs::path candidate = dir / ".cvn" / "digests.json";
    if (fs::exists(candidate, ec)) {
      digests = candidate;
      project = dir;
      break;
    }
    // The root is its own parent and a bare relative path climbs to an empty one; either ends the
    // loop.
    if (dir.empty() || dir == dir.parent_path()) return false;
  }
  auto text = base::read_state_file(project, "digests.json");
  if (!text) return false;
  auto document = base::parse_json_or_discarded(*text);
  if (!document.is_object()) return false;
  const std::string& commit = current_commit(digests.parent_path().parent_path());
  if (commit.empty()) return false;
  // Entries without a string hash are passed over; the first mismatch settles the answer.
  for (const auto& [key, value] : document.items()) {
    if (!value.is_object()) continue;
    auto hash = value.find("git_hash");
    if (hash == value.end() || !hash->is_string()) continue;
    if (hash->get<std::string>() != commit) {
      spdlog::debug("Digest cache may have stale entries for {} (git hash changed)", file.filename().string());
      return true;
    }
  }
  return false;
}

}  // namespace indexing
