// Random version-4 UUIDs in their 36-character hyphenated lower-case form,
// drawn from the system's entropy source, so ids made by separate processes
// writing to the same files do not collide. Safe from any thread.
#pragma once

#include <string>

namespace base {

std::string new_uuid_v4();

}  // namespace base
