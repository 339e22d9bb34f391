// Handing the pages of freed heap memory back to the system.
//
// A long-lived process that frees large structures (an index run's parse
// results, a whole copy of the graph replaced by a newer one) keeps their
// pages resident as free space of the allocator's arenas unless asked:
// glibc returns only the top of an arena on its own. On a large tree that
// free space is gigabytes, counted to the process and under whatever it
// builds next. One routine gives it back, for every caller.
//
// Thread-safe. The give-back walks every arena, each under its own lock, so
// an allocation in the arena being walked waits for it.
#pragma once

#include <cstdint>
#include <thread>

namespace base {

// Gives every arena's free pages back to the system now, on the caller's
// thread. For a step that frees gigabytes at once and builds the next
// large structure right after: the next one then comes on top of what is
// held, not on top of the freed pages too.
void give_back_freed_memory();

// How many give-backs have run, and the thread that ran the latest: for
// tests to tell that one was served, and where.
std::uint64_t freed_memory_give_backs();
std::thread::id latest_give_back_thread();

}  // namespace base
