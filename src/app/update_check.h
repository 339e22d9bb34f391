// The start-up update check's call points. The check itself (version cache,
// the question on the terminal, self-update) belongs to the agent-client
// integration; until it is built these do nothing.
#pragma once

namespace update_check {

void check_for_update();
void spawn_update_check();

}  // namespace update_check
