// Handing the pages of freed heap memory back to the system.
//
// A long-lived process that frees large structures (an index run's parse
// results, a whole copy of the graph replaced by a newer one, a patch of
// it replaced by the next) keeps their pages resident as free space of the
// allocator's arenas unless asked: glibc returns only the top of an arena
// on its own. On a large tree that free space is gigabytes, counted to the
// process and under whatever it builds next. One routine gives it back, for
// every caller.
//
// Thread-safe. The give-back walks every arena, each under its own lock, so
// an allocation in the arena being walked waits for it: the deferred form
// keeps that walk off a tool call's own path.
#pragma once

#include <cstdint>
#include <thread>

namespace base {

// Gives every arena's free pages back to the system now, on the caller's
// thread. For a step that frees gigabytes at once and builds the next
// large structure right after: the next one then comes on top of what is
// held, not on top of the freed pages too.
void give_back_freed_memory();

// Asks for give_back_freed_memory on a thread of its own, a moment after
// the ask: for paths that free a little at a time and often (a patch of a
// copy replacing the one before, every few seconds during an edit burst),
// where a walk of every arena on each would lengthen the call that asked,
// and where the copies still held by calls in flight are let go of within
// that moment. Asks that come while one is pending join it, so that a
// burst of them costs one walk. Returns at once.
void give_back_freed_memory_soon();

// Sets the allocator's own rules for memory it hands out and takes back,
// once, at the start of the process, before its threads start: the one
// place where they are set (see freed_memory.cpp for what and why).
void settle_allocator();

// How many give-backs have run (either form), and the thread that ran the
// latest: for tests to tell that an ask was served, and not on the
// asker's thread.
std::uint64_t freed_memory_give_backs();
std::thread::id latest_give_back_thread();

}  // namespace base
