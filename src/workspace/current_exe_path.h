// The path of the running cvn executable, for the places that start cvn
// again or look for files installed beside it (agent hooks, the agent
// runner's folder, the conductor and the squad).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace hooks {

// From /proc/self/exe, with the " (deleted)" the kernel appends once the
// file was replaced (an upgrade while running) cut off; none when it cannot
// be read.
std::optional<std::filesystem::path> resolved_exe_path();

// The same as text, or "cvn" (found on PATH) when it is unknown or, after
// a " (deleted)" suffix, no file is left at the path.
std::string current_exe_path();

// The rule of `current_exe_path` applied to the text the kernel reports.
std::string exe_path_from_link_text(std::string text);

}  // namespace hooks
