// Programs that take over the user's terminal (`tmux attach`, zellij): they
// inherit standard input, output and error and run until the user leaves
// them, so they have no time-out, unlike every other child of the squad.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace squad {

// Runs argv[0] (looked up on PATH) with the terminal and waits; its exit
// status (-1 when a signal ended it), or the system error when it cannot
// start.
base::Result<int> run_foreground(const std::vector<std::string>& argv);

}  // namespace squad
