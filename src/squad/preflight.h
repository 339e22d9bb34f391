// The checks before a squad starts in a folder: it must become a git
// repository with a commit the agents can branch from; the cases that
// cannot work are refused, the ones that need a decision are asked, and
// warnings are collected for the command to print. Also the yes/no
// question every such decision uses and the dead-squad clean-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace squad {

struct PreflightOptions {
  std::optional<std::string> base;
  bool yes = false;
};

struct PreflightResult {
  std::string base_ref;
  std::string base_commit;
  std::vector<std::string> warnings;
};

// The squad's own author address, for commits in a repository without one.
inline constexpr std::string_view kSquadEmail = "squad@corvane.invalid";

// Assume-yes answers yes silently; on a terminal the question is asked
// (empty, "y", "yes" are yes); otherwise the hint is printed and the answer no.
base::Result<bool> confirm(std::string_view question, bool yes, std::string_view hint);

bool is_interactive();
std::string needs_terminal_message();
bool in_squad_worktree(const std::filesystem::path& path);
size_t count_entries(const std::filesystem::path& folder);

// The one commit id a --base names, or why there is none.
base::Result<std::string> resolve_base(const std::filesystem::path& dir, std::string_view base_name);

base::Result<PreflightResult> preflight(const std::filesystem::path& folder, const PreflightOptions& options);

// Asks, then force-removes each stale worktree, prunes and deletes the
// roster; true when it cleaned. Worktrees that hold uncommitted work of
// their agents are never removed: then it says so and answers false.
base::Result<bool> clean_dead_squad(const std::filesystem::path& repo, const std::vector<std::filesystem::path>& stale,
                                    bool yes);

}  // namespace squad
