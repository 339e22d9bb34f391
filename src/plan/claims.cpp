// Claim expansion and overlap; see claims.h.
#include "plan/claims.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "base/text.h"
#include "plan/glob_match.h"

namespace plan {

namespace fs = std::filesystem;

namespace {

bool climbs_out(std::string_view pattern) {
  if (pattern.starts_with('/')) return true;
  for (auto component : split_components(pattern))
    if (component == "..") return true;
  return false;
}

}  // namespace

base::Status check_claimed_path(std::string_view path) {
  if (climbs_out(path))
    return base::fail("claimed path '{}' must be relative to the project root and must not contain '..'", path);
  return {};
}

std::string claim_key(std::string_view path) {
  std::string key;
  for (auto component : split_components(path)) {
    if (component.empty() || component == ".") continue;
    if (!key.empty()) key += '/';
    key += component;
  }
  if (path.ends_with('/') && !key.empty()) key += '/';
  return key;
}

base::Result<std::vector<std::string>> expand_claimed_globs(const fs::path& root, const std::string& pattern) {
  if (pattern.find_first_of("*?") == std::string::npos) {
    if (auto ok = check_claimed_path(pattern); !ok) return std::unexpected(ok.error());
    std::string key = claim_key(pattern);
    return std::vector<std::string>{key.empty() ? pattern : std::move(key)};
  }
  const auto pattern_parts = split_components(pattern);
  std::vector<std::string> kept;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // The entry's own type: a link is neither entered nor listed.
    if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec)) continue;
    std::string relative = base::lossy_utf8(it->path().lexically_relative(root).generic_string());
    if (glob_match_components(pattern_parts, split_components(relative))) kept.push_back(std::move(relative));
  }
  if (kept.empty()) return base::fail("glob pattern '{}' matched zero files", pattern);
  std::sort(kept.begin(), kept.end());
  return kept;
}

base::Status check_claim_overlap(const std::vector<SubPlan>& sub_plans) {
  std::map<std::string, std::string_view> claimant;
  for (const auto& sub : sub_plans)
    for (const auto& path : sub.claimed_files) {
      auto [at, inserted] = claimant.emplace(claim_key(path), sub.name);
      if (!inserted) return base::fail("file '{}' claimed by both '{}' and '{}'", path, at->second, sub.name);
    }
  return {};
}

}  // namespace plan
