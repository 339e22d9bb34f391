// The guard against raw file reads: six "PreToolUse" entries in the
// project's `.claude/settings.json` whose stored commands answer the agent
// client before its Grep, Glob, Read, Edit, Write or Bash tool runs,
// blocking the call with the graph tool to use instead. The decision is
// the stored command's alone (a shell line, python3 where the hook JSON
// must be read); cvn is not run at that moment.
//
// The client sends a call's arguments under "tool_input"; the commands
// look there first and then at the top level, and anything they cannot
// read allows the call.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace guard {

inline constexpr std::string_view kGuardMarker = "# corvane-guard";

// (matcher, command) of the six entries, in order, marker included.
std::vector<std::pair<std::string, std::string>> guard_commands();

// Install, or with `off` remove, or with `status` (which wins) report, for
// `.claude/settings.json` under `current_dir`. The project hooks' own
// redirect of the same six tools (`cvn hook block`, set by `cvn init`)
// counts as the guard for the report and goes with it when turned off:
// otherwise "built-in tools restored" left every one of them blocked.
base::Status guard_install(bool off, bool status, const std::filesystem::path& current_dir);

}  // namespace guard
