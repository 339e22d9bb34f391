// The entries the Claude Code CLI keeps for our MCP server in the user's
// ~/.claude.json: the user scope under "mcpServers", the default (local)
// scope under "projects" / <project folder> / "mcpServers".
//
// `cvn install` has the CLI remove the old entries before it adds the new
// one (the CLI refuses to add a name it already has). When the add fails
// (the CLI missing, failing, or unable to write), the entries the removal
// took are put back, so the user is never left with no registration.
//
// The file is the client's: it is read as it stands (key order kept) and
// rewritten only when an entry is put back, through a temporary sibling.
// A file that no longer parses is left alone.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace install {

struct SavedRegistration {
  std::vector<std::string> keys;  // from the top of the file to the entry
  nlohmann::ordered_json entry;
};

struct SavedRegistrations {
  std::filesystem::path file;
  std::vector<SavedRegistration> entries;
};

// The entries named `names` of one scope as the file holds them now; none
// without a home folder, a file, or a file that parses.
SavedRegistrations save_claude_registrations(const std::vector<std::string>& names, bool user_scope,
                                             const std::filesystem::path& project);

// Puts back every saved entry the file no longer holds, leaving the rest
// of the file as it is now; how many were put back.
base::Result<size_t> restore_claude_registrations(const SavedRegistrations& saved);

}  // namespace install
