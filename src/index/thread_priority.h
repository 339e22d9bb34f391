// Lowers the calling thread's scheduling priority, for work that must not
// starve what a user waits for on the same machine (the editor, the agent,
// an edit's way into the graph). On Linux the nice value is per thread.
#pragma once

namespace indexing {

// Nice 10 for the calling thread only.
void lower_own_priority();

}  // namespace indexing
