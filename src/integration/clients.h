// The nine coding-agent clients cvn registers itself with, in the fixed
// order in which registration and the doctor run and print them.
//
// Claude Code's own file is never edited (a project's entry lives in its
// `.mcp.json`, written by `cvn init`). Seven clients share the JSON
// routines of client_installer.h; Zed accepts strict JSON only, and Codex
// CLI keeps a TOML file that is edited as text (codex_config.h).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "integration/client_installer.h"

namespace install {

// Claude Code, Cursor, Windsurf, Cline, OpenCode, Continue, Zed, Codex CLI,
// Gemini CLI.
std::vector<std::unique_ptr<ClientInstaller>> all_installers();

// The Cline settings file under each VS Code flavour's user folder, in the
// order they are tried; empty without a home folder.
std::vector<std::filesystem::path> cline_settings_candidates();
// The candidate's fourth ancestor, the folder ending in "User".
std::filesystem::path vscode_user_folder(const std::filesystem::path& candidate);
// The first candidate whose user folder exists.
std::optional<std::filesystem::path> first_cline_settings();

// Zed's entry under "context_servers".
nlohmann::json zed_entry();

}  // namespace install
