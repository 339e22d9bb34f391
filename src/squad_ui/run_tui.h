// `cvn squad tui`: the full-screen squad dashboard's whole life. Refuses
// without an interactive terminal (an error saying what it needs),
// otherwise takes the terminal, runs the loop of drawing, input and idle
// refreshes, and gives the terminal back however the loop ends.
#pragma once

#include <filesystem>

#include "base/error.h"
#include "terminal/keys.h"

namespace squad_tui {

struct SquadApp;

// One input event: key presses and repeats go to the key handler, releases
// nowhere; the wheel scrolls three lines; paste, focus and resize change
// nothing (the next frame takes the new size by itself).
void apply_event(SquadApp& app, const terminal::Event& event);

base::Status run_tui(const std::filesystem::path& root);

// The refusal without a terminal.
inline constexpr const char* kNeedsTerminal =
    "`cvn squad tui` needs an interactive terminal.\nRun it in your terminal, or use `cvn squad new --no-launch` "
    "and the desktop app.";

}  // namespace squad_tui
