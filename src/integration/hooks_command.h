// `cvn hooks`: the user's handle on the project hooks. It reports their
// state (--status), removes them (--off) or (re)installs them for the
// project in the current directory, and in the last two forms clears stale
// entries out of the user's `~/.claude/settings.json`. The self-update
// calls the default form after replacing the executable; not run as
// `cvn hooks`, it prints nothing.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace hooks {

base::Status run_hooks_command(bool off, bool status);

// The "Project hooks (.claude/settings.json)" block for `root`.
void print_project_hook_status(const std::filesystem::path& root);

}  // namespace hooks
