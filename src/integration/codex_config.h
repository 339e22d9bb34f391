// Codex CLI's `~/.codex/config.toml`: the "corvane" table under
// "mcp_servers".
//
// The file is the user's, full of comments and their own layout, so it is
// edited as text: only the `[mcp_servers.corvane]` table (with its
// sub-tables) is replaced where it stands, keeping the keys the user added
// to it beside our command and args, or appended when missing, and
// the result must parse back to the old document with just that entry
// changed. An entry no text edit can replace (an inline table, dotted keys)
// falls back to rewriting the whole file from its parsed value, after the
// original is copied to `config.toml.bak`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "integration/client_installer.h"

namespace install::codex {

// The entry as TOML text, header included, ending with a line feed.
std::string entry_block();

// The text edit alone: the new file text, or none when the text cannot be
// edited in place (the caller then rewrites it whole).
std::optional<std::string> edit_config_text(std::string_view text);

// "HOME not set" is the caller's; here "read: ", "parse: ", "mkdir: ",
// "serialize: ", "write: " failures, and a "mcp_servers" that is not a
// table is refused naming the file.
InstallOutcome install_codex_entry(const std::filesystem::path& path);

ConfigState codex_entry_state(const std::filesystem::path& path);

}  // namespace install::codex
