// The update check that start-up runs: at most once a day it asks the npm
// registry for the latest release and remembers the answer in
// `~/.cvn/version_check.json`. On a terminal (the foreground form) it
// offers to install a newer release at once; beside long-running commands
// (the background form) it only prints a one-line notice on standard
// error. Every failure is silent: the check never stands in a command's way.
#pragma once

#include <chrono>
#include <string_view>

namespace update_check {

inline constexpr std::chrono::seconds kForegroundTimeout{3};
inline constexpr std::chrono::seconds kBackgroundTimeout{2};

// "[corvane] v{version} is available (you have v{running}). Run `cvn update`."
// on standard error, when `version` ranks above the running version.
void announce_if_newer(std::string_view version);

// The foreground form: returns at once unless standard input and standard
// error are terminals; may update and end the process with status 0.
void foreground_check();

// The background form: never asks, never tests for a terminal.
void background_check();

}  // namespace update_check
