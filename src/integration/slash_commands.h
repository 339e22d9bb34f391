// The slash-command and skill files cvn ships for Claude Code, written into
// a project's `.claude` folder by `cvn init` and `cvn skills sync`. A file
// already there is the user's to edit and stays untouched unless a
// refresh (force) is asked for.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace slash_commands {

struct ShippedFile {
  std::string_view path;  // relative to `.claude`, e.g. "commands/impact.md"
  std::string_view contents;
};

// Seven "commands/…" files, then two "skills/…/SKILL.md", in that order.
const std::vector<ShippedFile>& shipped_files();

struct AssetOutcome {
  enum class Kind { Created, Refreshed, AlreadyPresent, Failed };
  Kind kind = Kind::Failed;
  std::string path;   // as in the table
  std::string error;  // Failed only
};

// One outcome per shipped file, in order; prints nothing. A failing file
// does not stop the others.
std::vector<AssetOutcome> write_slash_commands(const std::filesystem::path& project, bool force);

}  // namespace slash_commands
