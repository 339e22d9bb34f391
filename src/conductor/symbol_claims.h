// Advisory symbol claims among agents working in parallel worktrees of one
// repository: a claim answers whether somebody else is already changing a
// symbol; nothing stops an edit.
//
// Agents are served by one MCP server per worktree, so a table in one
// process's memory would never see the other agents' claims. The claims of
// a repository therefore live in `<git common dir>/cvn-symbol-claims.json`,
// shared by all its worktrees, read and rewritten under an advisory lock on
// a sibling lock file; each write drops the claims whose time-to-live has
// run out. Outside git they stay in a table of this process.
//
// A claim holds while its holder's worktree is still at the commit it had
// when claiming and its time-to-live has not run out (it still holds in the
// second its age equals the time-to-live).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace conductor {

struct SymbolClaim {
  std::string worktree;  // as the claimant gave it
  std::string head;      // empty when it could not be read
  std::optional<std::string> note;
  std::uint64_t claimed_at = 0;  // seconds since the Unix epoch
  std::uint64_t ttl_seconds = 0;
  friend bool operator==(const SymbolClaim&, const SymbolClaim&) = default;
};

struct ClaimOutcome {
  bool claimed = false;  // false: held by `holder`
  std::string holder;
  std::optional<std::string> note;
  std::uint64_t age_seconds = 0;
};

// Never fails: a claims file that cannot be read or written leaves the
// claim to this process's table.
ClaimOutcome claim_symbol(std::string_view worktree, std::string_view symbol, std::uint64_t ttl_seconds,
                          const std::optional<std::string>& note);

// Where the claims of the repository of `worktree` are kept; nothing
// outside git.
std::optional<std::filesystem::path> claims_file(const std::filesystem::path& worktree);

}  // namespace conductor
