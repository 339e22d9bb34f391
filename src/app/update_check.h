// The start-up update check's call points. The check itself (version cache,
// the question on the terminal, self-update) belongs to the agent-client
// integration; start-up registers its background form with the shared call
// point (`update_check::spawn_update_check`, src/workspace) so the squad
// dashboard can start the same check.
#pragma once

#include "workspace/update_check.h"

namespace update_check {

// Registers the background check that `spawn_update_check` runs.
void register_startup_update_check();
// The foreground check: may ask on the terminal and update before the command.
void check_for_update();

}  // namespace update_check
