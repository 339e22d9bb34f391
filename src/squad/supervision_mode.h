// Who answers a squad agent's prompts: the master supervisor ("master") or
// the human ("manual"). The squad's default is the roster's `master_mode`;
// an agent's own `mode` overrides it. Read afresh on every call, so a change
// by one process is seen by the next read of any other.
//
// The setters go through the one locked, atomic roster rewrite; a roster
// that does not parse is never replaced by them (it may hold the only
// record of the squad's worktrees).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "conductor/squad_routines.h"

namespace squad {

using SupervisionMode = AgentMode;

// "master" or "manual" after trimming, in any letter case; nothing else.
std::optional<SupervisionMode> parse_mode_word(std::string_view word);
std::string_view mode_word(SupervisionMode mode);

// The roster's `master_mode` reads as master; false when missing.
bool default_is_master(const std::filesystem::path& root);

// An entry's window: its `window` text, else the slug of its `title`.
std::string agent_window(const nlohmann::json& entry);

// The agent's own mode when set, else the squad's default.
SupervisionMode effective_mode(const std::filesystem::path& root, std::string_view window);

// Sets `master_mode`; a missing roster is created holding no agents.
base::Status set_default_mode(const std::filesystem::path& root, SupervisionMode mode);
// Sets the `mode` of the first entry whose window is `window`.
base::Status set_agent_mode(const std::filesystem::path& root, std::string_view window, SupervisionMode mode);

}  // namespace squad
