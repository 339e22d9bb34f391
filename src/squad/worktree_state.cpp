/*
 * Asks git about an agent's worktree and turns the answers into one state, a count of uncommitted
 * work or a list of changed paths. One helper runs git for all the probes and folds a failed start
 * and a nonzero exit into an empty optional, so each caller decides what failure means. The dirty
 * count, the removal check and the changed paths share one filter over the status lines. The state
 * is settled by questions in a fixed order, and the first that applies ends the search.
 */
#include "squad/worktree_state.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "conductor/git_helpers.h"

namespace squad {
namespace {

// Untracked entries the squad itself puts into every agent worktree.
bool squads_own_untracked(std::string_view path) {
  static constexpr std::string_view kOwn[] = {".mcp.json", ".claude/",   ".claude", "CLAUDE.md",
                                              ".cvn.json", ".cvnignore", ".cvn/",   ".conductor/"};
  for (auto own : kOwn) {
    if (path == own) return true;
    // An entry ending in a slash also covers what lies below it: `.cvn/state` matches `.cvn/`,
    // while `.cvnignore` needs its own exact entry.
    if (own.ends_with('/') && path.starts_with(own)) return true;
  }
  return false;
}

std::optional<std::string> git_stdout(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  auto ran = conductor::run_git(folder, args);
  if (!ran) return std::nullopt;
  if (!ran->success()) return std::nullopt;
  return ran->stdout_text;
}

}  // namespace

std::string state_text(const WorktreeState& state) {
  switch (state.kind) {
    case WorktreeState::Kind::Missing:
      return "missing";
    case WorktreeState::Kind::Detached:
      return "detached";
    case WorktreeState::Kind::Dirty:
      return fmt::format("dirty {}", state.count);
    case WorktreeState::Kind::Ahead:
      return fmt::format("ahead {}", state.count);
    case WorktreeState::Kind::Merged:
      return "merged";
    case WorktreeState::Kind::Clean:
      return "clean";
  }
  return "clean";
}

std::optional<CherryCount> cherry(const std::filesystem::path& repo, std::string_view upstream, std::string_view head) {
  if (!conductor::check_revision(upstream, "bad upstream") || !conductor::check_revision(head, "bad head")) {
    return std::nullopt;
  }
  auto out = git_stdout(repo, {"cherry", std::string(upstream), std::string(head)});
  if (!out) return std::nullopt;
  CherryCount count;
  for (auto line : base::split_lines(*out)) {
    if (line.starts_with('+')) ++count.ahead;
    if (line.starts_with('-')) count.merged = true;
  }
  return count;
}

std::vector<std::string> work_status_lines(const std::filesystem::path& folder) {
  std::vector<std::string> lines;
  auto out = git_stdout(folder, {"status", "--porcelain"});
  if (!out) return lines;
  for (auto raw : base::split_lines(*out)) {
    std::string_view line = raw;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (base::trim_white_space(line).empty()) continue;
    if (line.find(".conductor/") != std::string_view::npos) continue;
    if (line.starts_with("?? ") && squads_own_untracked(line.substr(3))) continue;
    lines.emplace_back(line);
  }
  return lines;
}

std::uint64_t dirty_count(const std::filesystem::path& folder) { return work_status_lines(folder).size(); }

bool holds_agent_work(const std::filesystem::path& worktree) {
  // work_status_lines gives an empty list both when git fails and when there is nothing to report,
  // so git is asked once more here to tell the two apart.
  if (!git_stdout(worktree, {"status", "--porcelain"})) return true;
  return !work_status_lines(worktree).empty();
}

WorktreeState worktree_state(const std::filesystem::path& worktree, std::string_view branch, std::string_view base) {
  std::error_code ec;
  if (!std::filesystem::is_directory(worktree, ec)) return {WorktreeState::Kind::Missing, 0};
  auto head = git_stdout(worktree, {"rev-parse", "--abbrev-ref", "HEAD"});
  // A detached HEAD prints `HEAD` and another checked-out branch prints its own name; neither
  // equals `branch`, so both end as Detached, and so does a failed git.
  if (!head || base::trim_white_space(*head) != branch) return {WorktreeState::Kind::Detached, 0};
  if (auto dirty = dirty_count(worktree); dirty > 0) return {WorktreeState::Kind::Dirty, dirty};
  auto count = cherry(worktree, base, branch).value_or(CherryCount{});
  if (count.ahead > 0) return {WorktreeState::Kind::Ahead, count.ahead};
  // Reached with no commit ahead: a `-` line from cherry gives Merged, no lines give Clean. With
  // both `+` and `-` lines the check above has already answered Ahead.
  return {count.merged ? WorktreeState::Kind::Merged : WorktreeState::Kind::Clean, 0};
}

std::vector<std::string> changed_paths(const std::filesystem::path& worktree, std::string_view base,
                                       std::string_view head) {
  std::set<std::string> paths;
  if (conductor::check_revision(base, "bad base") && conductor::check_revision(head, "bad head")) {
    // Three dots compare head with its merge base, so commits made on base since the fork do not
    // show up as the agent's changes.
    if (auto out = git_stdout(worktree, {"diff", "--name-only", std::string(base) + "..." + std::string(head)})) {
      for (auto line : base::split_lines(*out)) {
        auto path = base::trim_white_space(line);
        if (!path.empty()) paths.emplace(path);
      }
    }
  }
  for (const auto& line : work_status_lines(worktree)) {
    if (line.size() <= 3) continue;
    auto path = base::trim_white_space(std::string_view(line).substr(3));
    if (!path.empty()) paths.emplace(path);
  }
  return {paths.begin(), paths.end()};
}

}  // namespace squad
