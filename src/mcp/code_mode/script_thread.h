// A thread of its own for one script run. The engine measures its stack
// limit from where the runtime is created, so the thread that runs it must
// have room for that limit plus the tool handlers that host calls run on
// top of it, whatever stack size the process's threads get by default.
#pragma once

#include <cstddef>
#include <functional>

#include "base/error.h"

namespace sandbox {

// Room for the engine's 1 MiB limit and the handlers of the host calls made
// from its deepest point.
inline constexpr std::size_t kScriptThreadStackBytes = 16u << 20;

// Runs `work` on a fresh thread with `stack_bytes` of stack and waits for it
// to end. Fails when the thread cannot be started or `work` throws (the
// exception stays on that thread).
base::Status run_on_script_thread(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace sandbox
