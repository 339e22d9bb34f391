// What `cvn agent start` runs once the orchestrator is built: a recovery
// flush of the write-ahead log, the start banner, the periodic tasks, a
// wait for Ctrl+C and an orderly stop.
#pragma once

#include <functional>

#include "agent/orchestrator.h"

namespace agent {

// `listen` runs first and sets up listening for the interrupt;
// `wait_for_interrupt` then blocks until the user interrupts. Either
// failing aborts the process with "Failed to listen for ctrl+c".
void run_start_sequence(Orchestrator& orchestrator, const std::function<bool()>& listen,
                        const std::function<bool()>& wait_for_interrupt);

}  // namespace agent
