// The allocator the sandbox gives the engine: the engine's own accounting
// against the runtime's memory limit, plus a record that an allocation was
// refused. The engine may meet the limit again while building its own
// out-of-memory error and then throws a bare null, so the error text alone
// cannot tell a runaway allocation from a script that threw null.
#pragma once

#include <quickjs.h>

namespace sandbox {

struct AllocationRecord {
  bool refused = false;
};

// Pass with an AllocationRecord as the opaque pointer of JS_NewRuntime2.
const JSMallocFunctions& recording_allocator();

}  // namespace sandbox
