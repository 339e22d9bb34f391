// The danger-zone write guard: the project profile (`.cvn/profile.json`)
// may mark paths that agents must not write; every tool that writes project
// files asks here first, with the paths it is about to write, and writes
// nothing when it gets a refusal text.
//
// Each path is normalised first (leading "./" removed, "a/../b" folded) so
// that a spelling cannot slip past a pattern. The profile is read afresh on
// every call; a missing profile, or one without danger zones, allows every
// write; one that exists but cannot be used (unreadable, not JSON, not an
// array of layers) refuses every write, since the zones it may hold are
// unknown. Never fails.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mcp/server_state.h"

namespace handlers_refactor {

// None, or "Refused: danger zone violation\n\n" + one "  {path}  (matched:
// {pattern})" line per refused path + the closing advice, or the refusal
// naming why the profile cannot be used.
std::optional<std::string> check_danger_zone(const std::filesystem::path& root, const std::vector<std::string>& paths);
std::optional<std::string> check_danger_zone(const mcp::McpServerState& state, const std::vector<std::string>& paths);

// The form a path is matched in: leading "./" removed; a relative path
// folded lexically ("a/../secrets/k" gives "secrets/k", "../x" stays).
std::string danger_zone_form(std::string_view path);

}  // namespace handlers_refactor
