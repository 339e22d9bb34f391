// Where an agent's worktree stands against the base branch, and the git
// probes behind it. The squad writes its own files into every worktree
// (the agent's client settings, the instruction file, the state folder);
// while untracked they are the squad's, never the agent's work, so they
// count neither as dirt nor as changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace squad {

struct WorktreeState {
  enum class Kind { Missing, Detached, Dirty, Ahead, Merged, Clean };
  Kind kind = Kind::Clean;
  std::uint64_t count = 0;  // Dirty: changed paths; Ahead: commits
  friend bool operator==(const WorktreeState&, const WorktreeState&) = default;
};

// "missing", "detached", "dirty N", "ahead N", "merged", "clean".
std::string state_text(const WorktreeState& state);

struct CherryCount {
  std::uint64_t ahead = 0;  // commits of head missing from upstream
  bool merged = false;      // some commits' changes upstream already holds
};
// `git -C repo cherry upstream head`; nothing when git fails or a ref could
// be read as an option.
std::optional<CherryCount> cherry(const std::filesystem::path& repo, std::string_view upstream, std::string_view head);

// The uncommitted lines of `git status --porcelain` that are the agent's:
// not blank, not under `.conductor/`, not an untracked file of the squad's.
std::vector<std::string> work_status_lines(const std::filesystem::path& folder);
// Their number (0 when git fails).
std::uint64_t dirty_count(const std::filesystem::path& folder);

// Whether the worktree holds work of the agent's that a forced removal
// would throw away (files the squad wrote itself do not count); a worktree
// git cannot read counts as holding some.
bool holds_agent_work(const std::filesystem::path& worktree);

WorktreeState worktree_state(const std::filesystem::path& worktree, std::string_view branch, std::string_view base);

// Paths the agent changed: `diff --name-only base...head` and its
// uncommitted paths, sorted, once each.
std::vector<std::string> changed_paths(const std::filesystem::path& worktree, std::string_view base,
                                       std::string_view head);

}  // namespace squad
