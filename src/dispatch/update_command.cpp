/*
 * Passes the parsed `yes` flag to the self-update and returns its status unchanged.
 */
#include "dispatch/update_command.h"

#include "integration/self_update.h"

namespace dispatch {

base::Status run_update(const cli::cmd::Update& command) { return update_check::run_self_update(command.yes); }

}  // namespace dispatch
