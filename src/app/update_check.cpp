// The start-up update check's bodies: the agent-client integration's
// foreground question and background notice.
#include "app/update_check.h"

#include "integration/startup_update_check.h"

namespace update_check {

void register_startup_update_check() { register_update_check(background_check); }
void check_for_update() { foreground_check(); }

}  // namespace update_check
