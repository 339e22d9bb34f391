// The coding-agent client's JSON settings files (`.claude/settings.json` of
// a project or of the user), which several features edit: they read the
// whole document, change only their own members and write it all back.
//
// The files belong to the client and may hold anything; a file that does
// not parse is never overwritten. Writes go through a temporary sibling and
// a rename (mode kept), so the client never reads half a file; a symbolic
// link is written through only when its target lies inside the folder the
// caller names. No lock: a concurrent edit by the client is lost.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace intent {

// "user", "home", "global": ~/.claude/settings.json ("cannot determine home
// directory" without one); "local", "scoped", "project":
// .claude/settings.json under the current directory; anything else fails
// with "unknown scope '{}' — expected 'project' or 'global'".
base::Result<std::filesystem::path> settings_path(std::string_view scope);

// True for the scopes that name the user's own file.
bool is_home_scope(std::string_view scope);

// A missing file or one of white space only reads as an empty object; an
// unreadable file fails with "cannot read {}", bad JSON with "invalid JSON
// in {}". Any JSON value is returned; callers decide what they accept.
// It is read under the rule its write follows: a link only to a file inside
// `links_within` (the project, or the home folder for the user's own), so
// a cloned `.claude/settings.json -> ~/.ssh/id_rsa` is refused, not parsed
// and quoted in an error.
base::Result<nlohmann::json> read_settings_json(const std::filesystem::path& path,
                                                const std::optional<std::filesystem::path>& links_within);

// Pretty form with two-space indentation, keys sorted, non-ASCII unescaped,
// no final line feed. "cannot create {}" / "cannot write {}" on failure.
base::Status write_settings_json(const std::filesystem::path& path, const nlohmann::json& document,
                                 const std::optional<std::filesystem::path>& links_within = std::nullopt);

}  // namespace intent
