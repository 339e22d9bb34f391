// Whether the program runs as the superuser, asked the way the agent
// program itself decides it (`id -u`), so a faked `id` in tests and a
// container's user mapping give the answer the agent will see.
#pragma once

namespace squad {

// True when `id -u` prints "0". An `id` that cannot start, fails or hangs
// past its time-out counts as not root.
bool running_as_root();

}  // namespace squad
