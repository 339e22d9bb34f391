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

// The text with the `[mcp_servers.corvane]` sections (and their
// sub-tables) taken out, with the blank line the install put before an
// appended entry; none when no section holds the entry (an inline table,
// dotted keys) or the result would not read back as the old document
// without it.
std::optional<std::string> remove_entry_text(std::string_view text);

// Takes the entry out of the file: NotPresent when there is none (nothing
// written), the file deleted when nothing else was in it, and an entry no
// text edit can take out refused with a by-hand message.
RemoveOutcome remove_codex_entry(const std::filesystem::path& path);

ConfigState codex_entry_state(const std::filesystem::path& path);

}  // namespace install::codex
