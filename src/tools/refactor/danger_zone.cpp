// See danger_zone.h.
#include "tools/refactor/danger_zone.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/state_files.h"
#include "plan/glob_match.h"
#include "workspace/profile_layers.h"

namespace handlers_refactor {

std::string danger_zone_form(std::string_view path) {
  // Only a path given as absolute stays absolute: ".//secrets/k" and
  // "././secrets/k" name the project's secrets/k like "./secrets/k" does.
  const bool absolute = path.starts_with('/');
  if (!absolute) {
    while (path.starts_with("./") || path.starts_with("/")) path.remove_prefix(path.starts_with("./") ? 2 : 1);
  }
  if (path.empty() || absolute) return std::string(path);
  std::string folded = std::filesystem::path(std::string(path)).lexically_normal().generic_string();
  // lexically_normal keeps a trailing separator as "dir/"; an empty
  // result ("a/..") stands for the root itself.
  return folded == "." ? std::string() : folded;
}

std::optional<std::string> check_danger_zone(const std::filesystem::path& root, const std::vector<std::string>& paths) {
  if (paths.empty()) return std::nullopt;
  // A profile that is there but cannot be read may hold danger zones
  // nobody can see: writing would pass the very paths it protects.
  if (auto problem = handlers_build::profile_problem(root))
    return fmt::format(
        "Refused: the project profile ({}) cannot be used: {}. Its danger zones are unknown, so no file was written. "
        "Fix the file (a JSON array of layers) or remove it, then try again.",
        base::shown_state_path(root, "profile.json"), *problem);
  const std::vector<std::string> patterns = handlers_build::danger_zone_patterns(handlers_build::load_profile_layers(root));
  if (patterns.empty() || paths.empty()) return std::nullopt;
  std::vector<std::string> lines;
  for (const std::string& raw : paths) {
    const std::string path = danger_zone_form(raw);
    const auto components = plan::split_components(path);
    for (const std::string& pattern : patterns) {
      if (plan::glob_match_components(plan::split_components(pattern), components)) {
        lines.push_back(fmt::format("  {}  (matched: {})", path, pattern));
        break;
      }
    }
  }
  if (lines.empty()) return std::nullopt;
  return fmt::format(
      "Refused: danger zone violation\n\n{}\n\nThe project profile marks these paths as off-limits to agent writes. "
      "Inspect the active policy with `code_profile(type=\"danger_zone\")`. To proceed anyway, remove the matching "
      "pattern from the profile in the web viewport (Project \u2192 Danger zone layer) or edit the file yourself.",
      fmt::join(lines, "\n"));
}

std::optional<std::string> check_danger_zone(const mcp::McpServerState& state, const std::vector<std::string>& paths) {
  return check_danger_zone(state.root, paths);
}

}  // namespace handlers_refactor
